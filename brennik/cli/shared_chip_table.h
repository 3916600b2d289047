#pragma once
// One chip table read by several programmers' threads at once: every call
// into it, a cursor's included, is made under one lock, since the table
// reader keeps no promise about threads.
#include <memory>
#include <mutex>

#include "brennik/core/chip_table.h"

namespace brennik::cli {

class SharedChipTable final : public ChipTable {
 public:
  explicit SharedChipTable(ChipTable& table) : table_(table) {}
  std::unique_ptr<ChipTableCursor> open() override;

 private:
  ChipTable& table_;
  std::mutex mutex_;
};

}  // namespace brennik::cli
