#pragma once
// The chip table, read field by field in its text form. The Paradox file
// reader (pxlib) sits behind it in use; tests may build tables in memory.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brennik {

// The table could not be opened or read (missing, damaged, not a table).
class ChipTableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An open table positioned on one record. Walk it from the first record
// with next(); it is closed when destroyed.
class ChipTableCursor {
 public:
  virtual ~ChipTableCursor() = default;
  // True when the table holds no record at all.
  virtual bool empty() const = 0;
  // True when the cursor stands on the last record (or the table is empty).
  virtual bool atLast() const = 0;
  // Moves to the next record; does nothing on the last one.
  virtual void next() = 0;
  // The named field of the current record as text (UTF-8): numbers in
  // decimal, alpha fields as stored, empty for an empty field. nullopt when
  // the table has no field of that name. Field names are matched exactly.
  virtual std::optional<std::string> field(std::string_view name) const = 0;
};

class ChipTable {
 public:
  virtual ~ChipTable() = default;
  // Opens the table for one lookup; throws ChipTableError when it cannot.
  virtual std::unique_ptr<ChipTableCursor> open() = 0;
};

}  // namespace brennik
