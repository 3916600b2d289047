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

namespace brennik::chip_table {

// How long an editor waits for another one to finish before it gives up.
inline constexpr std::chrono::milliseconds kTableLockWait{5000};

// Another editor held the lock all the wait: the table and its lock file.
class TableBusy : public ChipTableError {
 public:
  TableBusy(std::string table, std::string lock, const std::string& message)
      : ChipTableError(message), table_(std::move(table)), lock_(std::move(lock)) {}
  const std::string& table() const { return table_; }
  const std::string& lock() const { return lock_; }

 private:
  std::string table_;
  std::string lock_;
};

class TableLock {
 public:
  // Waits up to `wait` for the lock. Throws ChipTableError when another
  // editor holds it all that time, or the lock file cannot be made.
  TableLock(const std::string& tablePath, std::chrono::milliseconds wait);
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

// The lock file of the table at `tablePath`.
std::string tableLockPath(const std::string& tablePath);

}  // namespace brennik::chip_table
