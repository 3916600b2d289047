/*
 * Serves a fixed list of records through the ChipTable interface. open() hands out a cursor over
 * the table's own vector, and the cursor steps forward from the first record and looks fields up
 * by name. setOpenFails makes open() throw ChipTableError, and opens() counts only successful
 * opens, so a test can check how often the table was walked.
 */
#pragma once
// A chip table held in memory, for tests and demos: records of named text
// fields, walked like the real table.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brennik/core/chip_table.h"

namespace brennik {

class MemoryChipTable final : public ChipTable {
 public:
  using Record = std::vector<std::pair<std::string, std::string>>;

  MemoryChipTable() = default;
  explicit MemoryChipTable(std::vector<Record> records) : records_(std::move(records)) {}

  // A record with all six fields.
  static Record Chip(std::string code, std::string name, std::string size, std::string tErase,
                     std::string tWrite, std::string type) {
    return {{"Code", std::move(code)}, {"Name", std::move(name)}, {"Size", std::move(size)},
            {"tErase", std::move(tErase)}, {"tWrite", std::move(tWrite)}, {"Type", std::move(type)}};
  }

  void add(Record record) { records_.push_back(std::move(record)); }
  void setOpenFails(bool fails) { openFails_ = fails; }
  int opens() const { return opens_; }

  std::unique_ptr<ChipTableCursor> open() override {
    if (openFails_) throw ChipTableError("chip table cannot be opened");
    ++opens_;
    return std::make_unique<Cursor>(records_);
  }

 private:
  class Cursor final : public ChipTableCursor {
   public:
    explicit Cursor(const std::vector<Record>& records) : records_(records) {}
    bool empty() const override { return records_.empty(); }
    // An empty table counts as being at its last record, so next() never moves and field() answers
    // nullopt.
    bool atLast() const override { return records_.empty() || index_ + 1 >= records_.size(); }
    void next() override {
      if (!atLast()) ++index_;
    }
    std::optional<std::string> field(std::string_view name) const override {
      if (records_.empty()) return std::nullopt;
      for (const auto& [key, value] : records_[index_]) {
        if (key == name) return value;
      }
      return std::nullopt;
    }

   private:
    // A reference to the table's vector, not a copy: the cursor must not outlive its table, and it
    // sees records added after open().
    const std::vector<Record>& records_;
    std::size_t index_ = 0;
  };

  std::vector<Record> records_;
  bool openFails_ = false;
  int opens_ = 0;
};

}  // namespace brennik
