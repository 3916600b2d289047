#pragma once
// The chip table as brennik-cli opens it: the same table, but it remembers
// why it could not be opened, or that it held no record, so the run can say
// so under the table's fatal text.
#include <memory>
#include <string>
#include <utility>

#include "brennik/core/chip_table.h"

namespace brennik::cli {

class ExplainedChipTable final : public ChipTable {
 public:
  ExplainedChipTable(std::unique_ptr<ChipTable> table, std::string path)
      : table_(std::move(table)), path_(std::move(path)) {}

  std::unique_ptr<ChipTableCursor> open() override {
    try {
      auto cursor = table_->open();
      empty_ = cursor->empty();
      return cursor;
    } catch (const ChipTableError& error) {
      failure_ = error.what();
      throw;
    }
  }

  const std::string& path() const { return path_; }
  // Why the last open failed; empty when none did.
  const std::string& failure() const { return failure_; }
  // The table opened but held no record.
  bool wasEmpty() const { return empty_; }

 private:
  std::unique_ptr<ChipTable> table_;
  std::string path_;
  std::string failure_;
  bool empty_ = false;
};

}  // namespace brennik::cli
