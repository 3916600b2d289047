#pragma once
// The chip list as kept in data/chips.csv: a header line naming the fields,
// then one chip per line; and the CSV reading that `chips import` shares.
#include <cstddef>
#include <functional>
#include <istream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "brennik/platform/chip_table/paradox_table_writer.h"

namespace brennik::chip_table {

class ChipsCsvError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A line that is not UTF-8 text (an export in a legacy code page).
class CsvNotUtf8Error : public ChipsCsvError {
 public:
  using ChipsCsvError::ChipsCsvError;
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
// quotes, with "" standing for a quote inside them. Blanks around a value
// are dropped; blanks inside its quotes are kept.
std::vector<std::string> splitCsvLine(const std::string& line);

// "line N: why".
[[noreturn]] void failAtCsvLine(std::size_t line, const std::string& why);

// Reads CSV text whose first line that is not blank names at least
// `columns` (in any order; other columns are ignored) and hands `row` each
// following line's values (as splitCsvLine gives them), in the order of `columns`, with its line
// number. Blank lines are skipped; a UTF-8 byte order mark and CR LF line
// ends are taken; a line that is not UTF-8 throws CsvNotUtf8Error. Throws ChipsCsvError naming the line of the first fault.
void forEachCsvRow(std::istream& input, std::span<const std::string_view> columns,
                   const std::function<void(std::size_t line, const std::vector<std::string>& values)>& row);

// Reads the whole list. Columns may come in any order; blank lines are
// skipped. Throws ChipsCsvError naming the line of the first fault.
std::vector<ChipsCsvEntry> parseChipsCsv(std::istream& input);

// The chip table's fields (names, types and widths) and one row per chip.
std::vector<ParadoxFieldSpec> chipTableFields();
std::vector<ParadoxRow> chipTableRows(const std::vector<ChipsCsvEntry>& entries);

}  // namespace brennik::chip_table
