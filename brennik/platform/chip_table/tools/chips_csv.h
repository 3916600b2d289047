#pragma once
// The chip list as kept in data/chips.csv: a header line naming the fields,
// then one chip per line.
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "brennik/platform/chip_table/paradox_table_writer.h"

namespace brennik::chip_table {

class ChipsCsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ChipsCsvEntry {
  std::string code;  // four upper-case hex digits: first ID byte, second ID byte
  std::string name;
  std::string size;  // one of the size texts: 64K 128K 256K 512K 1M 2M 4M 8M
  int tErase = 0;    // 0..255
  int tWrite = 0;    // 0..255
  long type = 0;     // 0..65535
};

// Splits one CSV line: fields separated by commas, optionally in double
// quotes, with "" standing for a quote inside them.
std::vector<std::string> splitCsvLine(const std::string& line);

// Reads the whole list. Columns may come in any order; blank lines are
// skipped. Throws ChipsCsvError naming the line of the first fault.
std::vector<ChipsCsvEntry> parseChipsCsv(std::istream& input);

// The chip table's fields (names, types and widths) and one row per chip.
std::vector<ParadoxFieldSpec> chipTableFields();
std::vector<ParadoxRow> chipTableRows(const std::vector<ChipsCsvEntry>& entries);

}  // namespace brennik::chip_table
