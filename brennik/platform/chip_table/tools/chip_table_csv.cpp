#include "brennik/platform/chip_table/tools/chip_table_csv.h"

#include <algorithm>
#include <array>

namespace brennik::chip_table {
namespace {

std::string csvValue(const std::string& value) {
  const bool quote = value.find_first_of(",\"\r\n") != std::string::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' ||
                                         value.back() == '\t'));
  if (!quote) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string chipRecordsCsv(const std::vector<ChipRecord>& records) {
  std::string out = "Code,Name,Size,tErase,tWrite,Type\n";
  for (const ChipRecord& r : records) {
    out += csvValue(r.code) + "," + csvValue(r.name) + "," + csvValue(r.size) + "," + csvValue(r.tErase) + "," +
           csvValue(r.tWrite) + "," + csvValue(r.type) + "\n";
  }
  return out;
}

std::vector<NumberedChipRecord> parseChipRecordsCsv(std::istream& input) {
  std::string line;
  std::size_t lineNumber = 0;
  std::array<std::size_t, kChipFieldNames.size()> column{};
  std::size_t columnCount = 0;
  std::vector<NumberedChipRecord> records;
  const auto fail = [&](const std::string& why) {
    throw ChipsCsvError("line " + std::to_string(lineNumber) + ": " + why);
  };
  while (std::getline(input, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (trimmed(line).empty()) continue;
    std::vector<std::string> fields;
    try {
      fields = splitCsvLine(line);
    } catch (const ChipsCsvError& e) {
      fail(e.what());
    }
    for (std::string& field : fields) field = trimmed(field);
    if (columnCount == 0) {
      for (std::size_t k = 0; k < kChipFieldNames.size(); ++k) {
        const auto found = std::find(fields.begin(), fields.end(), kChipFieldNames[k]);
        if (found == fields.end()) fail("the header line has no column " + std::string(kChipFieldNames[k]));
        column[k] = static_cast<std::size_t>(found - fields.begin());
      }
      columnCount = fields.size();
      continue;
    }
    if (fields.size() != columnCount) {
      fail(std::to_string(fields.size()) + " values for " + std::to_string(columnCount) + " columns");
    }
    const ChipRecord raw{fields[column[0]], fields[column[1]], fields[column[2]],
                         fields[column[3]], fields[column[4]], fields[column[5]]};
    try {
      records.push_back({lineNumber, checkedChipRecord(raw)});
    } catch (const ChipRecordError& e) {
      fail(e.what());
    }
  }
  if (columnCount == 0) throw ChipsCsvError("no header line");
  return records;
}

}  // namespace brennik::chip_table
