#pragma once
// The table a front end reads and changes. The sample table installed with
// the programs is read but never changed (a package update would undo the
// change, and an ordinary user may not write there): a change of it goes to
// the user's own table, $XDG_DATA_HOME/brennik/chips.db, made as a copy of
// the sample at the first change; from then on that table is the one read.
#include <memory>
#include <string>
#include <utility>

#include "brennik/core/chip_table.h"
#include "brennik/platform/data_files/chip_table_location.h"

namespace brennik::chip_table {

struct TableTarget {
  TableTarget() = default;
  // A table changed where it is (--chips, the working directory's, the user's).
  TableTarget(std::string table) : path(std::move(table)) {}  // NOLINT: a plain path is a target

  std::string path;              // the table found
  bool installedSample = false;  // `path` is the installed sample
  std::string userTable;         // where a change of the sample goes; empty when there is no user data folder

  // The table a reader opens now: the user's copy once it exists.
  std::string readPath() const;
};

// The target for a table found at run time.
TableTarget tableTarget(const data_files::TableLocation& found, const data_files::LookupPlaces& places);

// Reads the table a target stands for at each open, so that a window that
// made the user's copy of the sample identifies chips from it at once.
class TargetChipTable final : public ChipTable {
 public:
  explicit TargetChipTable(TableTarget target) : target_(std::move(target)) {}
  std::unique_ptr<ChipTableCursor> open() override;

 private:
  TableTarget target_;
};

}  // namespace brennik::chip_table
