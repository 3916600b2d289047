/*
 * Turns chip records into CSV text and reads them back. chipRecordsCsv writes the header and one
 * line per record, quoting only where needed. parseChipRecordsCsv hands each data row from
 * forEachCsvRow to checkedChipRecord, keeps the row's line number, and reports a ChipRecordError
 * as a fault on that line.
 */
#include "brennik/platform/chip_table/tools/chip_table_csv.h"

namespace brennik::chip_table {
namespace {

std::string csvValue(const std::string& value) {
  // A blank or tab at either end is quoted too, because splitCsvLine drops blanks outside quotes:
  // " 5" goes out as " 5" in quotes and comes back unchanged.
  const bool quote = value.find_first_of(",\"\r\n") != std::string::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' ||
                                         value.back() == '\t'));
  if (!quote) return value;
  std::string out = "\"";
  for (char c : value) {
    // A quote inside is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// An empty number (a NULL the operations read as 0) goes out as 0, so that
// the import takes it back.
std::string csvNumber(const std::string& value) { return value.empty() ? "0" : csvValue(value); }

}  // namespace

std::string chipRecordsCsv(const std::vector<ChipRecord>& records) {
  std::string out = "Code,Name,Size,tErase,tWrite,Type\n";
  for (const ChipRecord& r : records) {
    out += csvValue(r.code) + "," + csvValue(r.name) + "," + csvValue(r.size) + "," + csvNumber(r.tErase) + "," +
           csvNumber(r.tWrite) + "," + csvNumber(r.type) + "\n";
  }
  return out;
}

std::vector<NumberedChipRecord> parseChipRecordsCsv(std::istream& input) {
  std::vector<NumberedChipRecord> records;
  forEachCsvRow(input, kChipFieldNames, [&](std::size_t line, const std::vector<std::string>& values) {
    // Values come in kChipFieldNames order, which these indices read as Code, Name, Size, tErase,
    // tWrite and Type.
    const ChipRecord raw{values[0], values[1], values[2], values[3], values[4], values[5]};
    try {
      records.push_back({line, checkedChipRecord(raw)});
    } catch (const ChipRecordError& e) {
      failAtCsvLine(line, e.what());
    }
  });
  return records;
}

}  // namespace brennik::chip_table
