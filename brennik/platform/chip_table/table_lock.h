#pragma once
// One change of a chip table at a time. Every change (brennik-cli chips,
// the window's table editor, the offer to add a chip) holds this lock from
// reading the table until its new file has been renamed over the old one, so
// that two editors never both start from the same old records and one of
// them loses the other's change.
//
// The lock is flock() on a hidden file beside the table (.NAME.lock beside
// the real file when NAME is a symbolic link): the table itself cannot be
// locked, since each change replaces it by a rename. The kernel drops the
// lock when its holder dies; a holder that ends normally removes the file.
#include <chrono>
#include <string>
#include <utility>

#include "brennik/core/chip_table.h"

#include "brennik/core/chip_table.h"

namespace brennik::chip_table {

// Another editor held the lock for the whole wait; nothing was changed.
class TableBusyError : public ChipTableError {
 public:
  TableBusyError(const std::string& what, std::string lockPath)
      : ChipTableError(what), lockPath_(std::move(lockPath)) {}
  const std::string& lockPath() const { return lockPath_; }

 private:
  std::string lockPath_;
};

// How long an editor waits for another one to finish before it gives up.
inline constexpr std::chrono::milliseconds kTableLockWait{5000};

class TableLock {
 public:
  // Waits up to `wait` for the lock (a wait of zero tries once). Throws
  // TableBusyError when another editor holds it all that time, and
  // ChipTableError when the table is not a regular file (nothing is made
  // beside a device or a missing table) or the lock file cannot be made.
  // A `newTable` may be missing still (the user's copy of the sample, made
  // under this lock); any other table must be there.
  TableLock(const std::string& tablePath, std::chrono::milliseconds wait, bool newTable = false);
  ~TableLock();
  TableLock(TableLock&& other) noexcept;
  TableLock& operator=(TableLock&&) = delete;
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

  // The lock file's path.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// The lock file of the table at `tablePath`: .NAME.lock, or, when that
// would pass the folder's file-name limit, NAME shortened and followed by a
// hash of the whole name, so that every editor still finds the same file.
std::string tableLockPath(const std::string& tablePath);

}  // namespace brennik::chip_table
