#pragma once
// A chip table's records as CSV (UTF-8, a header line naming the six
// fields), for `brennik-cli chips export` and `chips import`.
#include <istream>
#include <string>
#include <vector>

#include "brennik/platform/chip_table/chip_record.h"
#include "brennik/platform/chip_table/tools/chips_csv.h"

namespace brennik::chip_table {

// The header line and one line per record, each ended by "\n"; values with
// a comma, a quote or a blank at either end go in double quotes.
std::string chipRecordsCsv(const std::vector<ChipRecord>& records);

struct NumberedChipRecord {
  std::size_t line = 0;
  ChipRecord record;  // checked and normalised as checkedChipRecord does
};

// Columns in any order (others are ignored), blank lines skipped. Throws
// ChipsCsvError naming the line of the first bad one.
std::vector<NumberedChipRecord> parseChipRecordsCsv(std::istream& input);

}  // namespace brennik::chip_table
