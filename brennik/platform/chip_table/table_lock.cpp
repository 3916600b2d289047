#include "brennik/platform/chip_table/table_lock.h"

#include "brennik/core/localized.h"
#include "brennik/platform/messages/system_error_text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "brennik/core/chip_table.h"

namespace brennik::chip_table {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kRetryEvery{20};

std::string why(int error) { return messages::SystemErrorText(error); }

int openLockFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) return fd;
  const int error = errno;
  // A lock file someone else made, in a folder we may not write: locking
  // needs no write access to it.
  if (error == EACCES || error == EROFS) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw ChipTableError(fill(localized("не удалось создать файл блокировки %1: %2"), {path, why(error)}));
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

// Only a table that is there, as a regular file, gets a lock beside it:
// a lock made for /dev/null would be made in /dev.
void checkTable(const std::string& tablePath, bool newTable) {
  struct stat table {};
  if (::stat(tablePath.c_str(), &table) != 0) {
    if (newTable && errno == ENOENT) return;
    throw ChipTableError(fill(localized("не удалось открыть %1: %2"), {tablePath, why(errno)}));
  }
  if (!S_ISREG(table.st_mode)) throw ChipTableError(fill(localized("%1 — не обычный файл"), {tablePath}));
}

std::size_t nameLimit(const fs::path& folder) {
  const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// FNV-1a: the same name gives the same hash in every program.
std::string hashText(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash));
  return out;
}

}  // namespace

std::string tableLockPath(const std::string& tablePath) {
  std::error_code ec;
  fs::path table = fs::canonical(tablePath, ec);
  if (ec) table = fs::absolute(tablePath, ec).lexically_normal();
  const std::string name = table.filename().string();
  std::string lock = "." + name + ".lock";
  if (const std::size_t limit = nameLimit(table.parent_path()); lock.size() > limit) {
    const std::string tail = "-" + hashText(name) + ".lock";
    lock = "." + name.substr(0, limit - 1 - tail.size()) + tail;
  }
  return (table.parent_path() / lock).string();
}

TableLock::TableLock(const std::string& tablePath, std::chrono::milliseconds wait, bool newTable) {
  checkTable(tablePath, newTable);
  path_ = tableLockPath(tablePath);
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
    if (error != EWOULDBLOCK && error != EINTR) throw ChipTableError(fill(localized("не удалось заблокировать %1: %2"), {path_, why(error)}));
    const auto now = Clock::now();
    if (now >= deadline) {
      throw TableBusyError(fill(localized("%1 сейчас изменяет другая программа (она держит %2); ничего не изменено: "
                                          "повторите, когда она закончит"),
                                {tablePath, path_}),
                           path_);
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
