/*
 * Stages a user's file in an unnamed file, or a hidden sibling, in the target's folder and names
 * it only after the data is synced. open() resolves the target, checks what is there, clears stale
 * siblings and opens the staging descriptor. write() gathers data in a 64 KB buffer. commit()
 * flushes and syncs, gives the name (exclusively for CreateNew, by rename over the old file for
 * Replace) and syncs the folder. An object destroyed or moved over without commit() closes its
 * descriptor and unlinks its sibling.
 */
#include "common/complete_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/file_descriptor.h"
#include "common/hidden_sibling.h"

namespace chiptools {
namespace {

// Links followed before giving up with ELOOP.
constexpr int MaxLinkDepth = 40;

[[noreturn]] void fail(const std::string& what, const std::string& path, int error) {
  throw CompleteFileError(what + " " + path + ": " + std::strerror(error), error);
}

// "a/b" gives "a", "/x" gives "/" and a bare "x" gives ".".
std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links to the name the data finally belongs to; a dangling
// link's target is where a new file goes.
std::string finalTarget(const std::string& path) {
  std::string current = path;
  for (int depth = 0; depth < MaxLinkDepth; ++depth) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // Sized from the link's st_size plus one byte; a size of 0 falls back to 4096.
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const auto length = ::readlink(current.c_str(), link.data(), link.size());
    if (length < 0) fail("Cannot read link", current, errno);
    link.resize(static_cast<std::size_t>(length));
    // A relative target resolves against the link's own folder: link "d/l" pointing to "x" becomes
    // "d/x".
    current = (!link.empty() && link[0] == '/') ? link : folderOf(current) + "/" + link;
  }
  fail("Cannot follow links of", path, ELOOP);
}

std::string hiddenName(const std::string& target) { return hiddenSiblingName(folderOf(target), baseOf(target)); }

constexpr std::size_t WriteBufferSize = 64 * 1024;

// Sets `error` only when the write fails.
bool writeAll(int fd, std::span<const std::uint8_t> data, int& error) {
  const int failed = writeWhole(fd, data);
  if (failed != 0) error = failed;
  return failed == 0;
}

}  // namespace

bool CompleteFileError::alreadyExists() const { return error_ == EEXIST; }

CompleteFile CompleteFile::open(const std::string& path, Mode mode, Staging staging) {
  CompleteFile file;
  file.path_ = path;
  file.mode_ = mode;
  // CreateNew keeps the name as given, so the lstat below treats a symbolic link under it as a
  // name already taken.
  file.target_ = mode == Mode::Replace ? finalTarget(path) : path;

  struct stat st {};
  if (::lstat(file.target_.c_str(), &st) == 0) {
    // A folder under the name is no file that exists already: say what it is.
    if (mode == Mode::CreateNew && S_ISDIR(st.st_mode)) fail("Not a regular file:", path, EISDIR);
    if (mode == Mode::CreateNew) fail("File already exists:", path, EEXIST);
    if (!S_ISREG(st.st_mode)) fail("Not a regular file:", path, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    file.targetExisted_ = true;
    // Permission bits, including set-id and sticky, for replaceTarget to restore.
    file.targetMode_ = st.st_mode & 07777;
    file.targetOwner_ = st.st_uid;
    file.targetGroup_ = st.st_gid;
    // Link count kept for splitLinks.
    file.targetLinks_ = st.st_nlink;
  } else if (errno != ENOENT) {
    fail("Cannot create file", path, errno);
  }
  // What a killed save of ours left in this folder goes now.
  removeStaleHiddenSiblings(folderOf(file.target_));

  // A replacement starts as 0600 and gets the old mode in replaceTarget; a new file takes 0666
  // less the umask.
  const mode_t createMode = file.targetExisted_ ? 0600 : 0666;
  if (staging == Staging::Unnamed) {
    file.fd_ = ::open(folderOf(file.target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, createMode);
    // File systems without unnamed files answer one of these; use a sibling.
    if (file.fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      fail("Cannot create file", path, errno);
    }
  }
  if (file.fd_ < 0) {
    // Each attempt draws a fresh random name; only EEXIST is retried, up to 100 times.
    for (int attempt = 0; attempt < 100 && file.fd_ < 0; ++attempt) {
      file.sibling_ = hiddenName(file.target_);
      file.fd_ = ::open(file.sibling_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, createMode);
      if (file.fd_ < 0 && errno != EEXIST) {
        const int error = errno;
        file.sibling_.clear();
        fail("Cannot create file", path, error);
      }
    }
    if (file.fd_ < 0) {
      file.sibling_.clear();
      fail("Cannot create file", path, EEXIST);
    }
  }
  return file;
}

CompleteFile::CompleteFile(CompleteFile&& other) noexcept { *this = std::move(other); }

CompleteFile& CompleteFile::operator=(CompleteFile&& other) noexcept {
  if (this != &other) {
    // Releases this object's own staging before taking over the other's.
    discard();
    path_ = std::move(other.path_);
    target_ = std::move(other.target_);
    sibling_ = std::exchange(other.sibling_, {});
    mode_ = other.mode_;
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::exchange(other.buffer_, {});
    lastError_ = other.lastError_;
    failed_ = other.failed_;
    committed_ = other.committed_;
    targetExisted_ = other.targetExisted_;
    targetMode_ = other.targetMode_;
    targetOwner_ = other.targetOwner_;
    targetGroup_ = other.targetGroup_;
    targetLinks_ = other.targetLinks_;
  }
  return *this;
}

CompleteFile::~CompleteFile() { discard(); }

unsigned long CompleteFile::splitLinks() const {
  // A target with 3 hard links under Replace gives 2; a new file or a single link gives 0.
  return mode_ != Mode::Replace || !targetExisted_ || targetLinks_ < 2 ? 0 : targetLinks_ - 1;
}

std::string CompleteFile::splitLinksLine() const {
  const unsigned long others = splitLinks();
  if (others == 0) return {};
  return path_ + " is a new file now; its " + std::to_string(others) + " other hard link" + (others == 1 ? "" : "s") +
         " still hold" + (others == 1 ? "s" : "") + " the old contents";
}

void CompleteFile::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  // After commit the staged data lives under the target name, so only an uncommitted sibling is
  // unlinked.
  if (!sibling_.empty() && !committed_) ::unlink(sibling_.c_str());
  sibling_.clear();
}

bool CompleteFile::write(std::span<const std::uint8_t> data) {
  if (fd_ < 0 || failed_) {
    if (lastError_ == 0) lastError_ = EBADF;
    return false;
  }
  // A chip is read 4 KB at a time: a system call for each block costs more
  // than the copy.
  if (buffer_.size() + data.size() <= WriteBufferSize) {
    if (buffer_.capacity() < WriteBufferSize) buffer_.reserve(WriteBufferSize);
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    return true;
  }
  if (!flush()) return false;
  if (data.size() >= WriteBufferSize) {
    if (!writeAll(fd_, data, lastError_)) failed_ = true;
    return !failed_;
  }
  buffer_.assign(data.begin(), data.end());
  return true;
}

bool CompleteFile::flush() {
  // An empty buffer is success unless an earlier write failed.
  if (buffer_.empty() || failed_) return !failed_;
  if (!writeAll(fd_, buffer_, lastError_)) failed_ = true;
  // Cleared even on failure; failed_ then refuses every later write and the commit.
  buffer_.clear();
  return !failed_;
}

bool CompleteFile::write(std::string_view text) {
  return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void CompleteFile::commit() {
  if (committed_) return;
  if (fd_ >= 0) flush();
  // Without a recorded errno (no descriptor), EBADF is reported.
  if (fd_ < 0 || failed_) fail("Cannot write file", path_, lastError_ != 0 ? lastError_ : EBADF);
  if (mode_ == Mode::CreateNew) {
    // Synced before naming, so the name never shows partial data.
    if (::fsync(fd_) != 0) fail("Cannot write file", path_, errno);
    if (sibling_.empty()) {
      linkUnnamedAs(target_);
    } else if (::renameat2(AT_FDCWD, sibling_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
      // Without renameat2 support a hard link is just as exclusive.
      if (errno != EINVAL && errno != ENOSYS) fail("Cannot create file", path_, errno);
      // A hard link also fails with EEXIST when the name appeared meanwhile, so an existing file
      // is still not replaced.
      if (::link(sibling_.c_str(), target_.c_str()) != 0) fail("Cannot create file", path_, errno);
      ::unlink(sibling_.c_str());
    }
  } else {
    replaceTarget();
  }
  // Marked before the sibling name is cleared, so discard() unlinks nothing.
  committed_ = true;
  sibling_.clear();
  ::close(std::exchange(fd_, -1));
  // Makes the new name itself last across a crash.
  syncFolder(folderOf(target_).c_str());
}

// Gives the unnamed file a name; fails with EEXIST rather than replace.
void CompleteFile::linkUnnamedAs(const std::string& name) {
  // Linking /proc/self/fd/N with AT_SYMLINK_FOLLOW names the open unnamed file itself; linkat
  // never replaces an existing name.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    fail(errno == EEXIST ? "File already exists:" : "Cannot create file", path_, errno);
  }
}

void CompleteFile::replaceTarget() {
  if (targetExisted_) {
    // The owner first: changing it may clear set-id bits that the mode restores.
    if (::fchown(fd_, targetOwner_, targetGroup_) != 0 && errno != EPERM) fail("Cannot create file", path_, errno);
    if (::fchmod(fd_, targetMode_) != 0) fail("Cannot create file", path_, errno);
  }
  if (::fsync(fd_) != 0) fail("Cannot write file", path_, errno);
  if (sibling_.empty()) {
    // An unnamed file cannot be renamed: give it a hidden name first.
    for (int attempt = 0; attempt < 100 && sibling_.empty(); ++attempt) {
      const std::string name = hiddenName(target_);
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        sibling_ = name;
      } else if (errno != EEXIST) {
        fail("Cannot create file", path_, errno);
      }
    }
    if (sibling_.empty()) fail("Cannot create file", path_, EEXIST);
  }
  // The rename swaps the name atomically; other hard links of the old target keep the old inode
  // and contents.
  if (::rename(sibling_.c_str(), target_.c_str()) != 0) fail("Cannot replace file", path_, errno);
}

}  // namespace chiptools
