#include "brennik/platform/chip_table/table_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "brennik/core/chip_table.h"

namespace brennik::chip_table {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRetryEvery{20};

std::string why(int error) { return std::strerror(error); }

int openLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) return fd;
  const int error = errno;
  // A lock file someone else made, in a folder we may not write: locking
  // needs no write access to it.
  if (error == EACCES || error == EROFS) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw ChipTableError("cannot make the lock file " + path + ": " + why(error));
  return fd;
}

// A holder removes the file before it unlocks: a lock won on a file that
// no longer has the name locks nothing.
bool stillNamed(int fd, const std::string& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

std::string tableLockPath(const std::string& tablePath) {
  std::error_code ec;
  fs::path table = fs::canonical(tablePath, ec);
  if (ec) table = fs::absolute(tablePath, ec).lexically_normal();
  return (table.parent_path() / ("." + table.filename().string() + ".lock")).string();
}

TableLock::TableLock(const std::string& tablePath, std::chrono::milliseconds wait) : path_(tableLockPath(tablePath)) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    const int fd = openLockFile(path_);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (stillNamed(fd, path_)) {
        fd_ = fd;
        return;
      }
      ::close(fd);
      continue;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK && error != EINTR) throw ChipTableError("cannot lock " + path_ + ": " + why(error));
    const auto now = Clock::now();
    if (now >= deadline) {
      throw TableBusy(tablePath, path_,
                      tablePath + " is being changed by another program (it holds " + path_ +
                          "); nothing was changed: try again when it has finished");
    }
    std::this_thread::sleep_for(std::min<Clock::duration>(kRetryEvery, deadline - now));
  }
}

TableLock::TableLock(TableLock&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }

TableLock::~TableLock() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
}

}  // namespace brennik::chip_table
