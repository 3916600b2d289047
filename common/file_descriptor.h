#pragma once
// An open file descriptor closed with its owner, and the two POSIX steps
// every file writer here takes: writing a buffer whole and syncing a folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace chiptools {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  // Closes now so that the error a late write surfaces at close is seen.
  int closeNow() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

// Writes all of `bytes`, going on after interruptions: 0, or the errno of
// the write that failed (EIO for one that wrote nothing).
inline int writeWhole(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

// Makes a rename or a new name in `folder` last; best effort, as the data
// itself is already synced.
inline void syncFolder(const char* folder) {
  const FileDescriptor fd(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace chiptools
