#include "brennik/platform/chip_table/tools/chips_csv.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "brennik/platform/chip_table/cp1251.h"

namespace brennik::chip_table {
namespace {

constexpr std::array<const char*, 6> kColumns = {"Code", "Name", "Size", "tErase", "tWrite", "Type"};
constexpr std::array<const char*, 8> kSizes = {"64K", "128K", "256K", "512K", "1M", "2M", "4M", "8M"};
constexpr int kNameBytes = 40;

[[noreturn]] void fail(std::size_t line, const std::string& why) {
  throw ChipsCsvError("line " + std::to_string(line) + ": " + why);
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Decimal, or hexadecimal after 0x.
long integerIn(const std::string& text, long high, std::size_t line, const char* column) {
  long value = -1;
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(begin, end, value, hex ? 16 : 10);
  if (text.empty() || result.ec != std::errc() || result.ptr != end || value < 0 || value > high) {
    fail(line, std::string(column) + " \"" + text + "\" is not an integer from 0 to " + std::to_string(high));
  }
  return value;
}

bool isChipCode(const std::string& code) {
  return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c)) != 0 || (c >= 'A' && c <= 'F');
         });
}

}  // namespace

std::vector<std::string> splitCsvLine(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (quoted) throw ChipsCsvError("unterminated quote");
  return fields;
}

std::vector<ChipsCsvEntry> parseChipsCsv(std::istream& input) {
  std::string line;
  std::size_t lineNumber = 0;
  std::array<std::size_t, kColumns.size()> column{};
  std::size_t columnCount = 0;
  std::vector<ChipsCsvEntry> entries;

  while (std::getline(input, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (trimmed(line).empty()) continue;
    std::vector<std::string> fields;
    try {
      fields = splitCsvLine(line);
    } catch (const ChipsCsvError& e) {
      fail(lineNumber, e.what());
    }
    for (std::string& field : fields) field = trimmed(field);

    if (columnCount == 0) {
      for (std::size_t k = 0; k < kColumns.size(); ++k) {
        const auto found = std::find(fields.begin(), fields.end(), kColumns[k]);
        if (found == fields.end()) fail(lineNumber, std::string("the header line has no column ") + kColumns[k]);
        column[k] = static_cast<std::size_t>(found - fields.begin());
      }
      columnCount = fields.size();
      continue;
    }
    if (fields.size() != columnCount) {
      fail(lineNumber, std::to_string(fields.size()) + " values for " + std::to_string(columnCount) + " columns");
    }
    ChipsCsvEntry entry;
    entry.code = fields[column[0]];
    entry.name = fields[column[1]];
    entry.size = fields[column[2]];
    if (!isChipCode(entry.code)) fail(lineNumber, "Code \"" + entry.code + "\" is not four upper-case hex digits");
    if (entry.name.empty()) fail(lineNumber, "Name is empty");
    std::string encoded;
    try {
      encoded = utf8ToCp1251(entry.name);
    } catch (const std::runtime_error& e) {
      fail(lineNumber, e.what());
    }
    if (encoded.size() > kNameBytes) fail(lineNumber, "Name is longer than " + std::to_string(kNameBytes) + " characters");
    if (std::find(kSizes.begin(), kSizes.end(), entry.size) == kSizes.end()) {
      fail(lineNumber, "Size \"" + entry.size + "\" is not one of 64K 128K 256K 512K 1M 2M 4M 8M");
    }
    entry.tErase = static_cast<int>(integerIn(fields[column[3]], 255, lineNumber, kColumns[3]));
    entry.tWrite = static_cast<int>(integerIn(fields[column[4]], 255, lineNumber, kColumns[4]));
    entry.type = integerIn(fields[column[5]], 65535, lineNumber, kColumns[5]);
    entries.push_back(std::move(entry));
  }
  if (columnCount == 0) throw ChipsCsvError("no header line");
  return entries;
}

std::vector<ParadoxFieldSpec> chipTableFields() {
  return {{"Code", ParadoxType::Alpha, 4},   {"Name", ParadoxType::Alpha, kNameBytes},
          {"Size", ParadoxType::Alpha, 4},   {"tErase", ParadoxType::Short, 0},
          {"tWrite", ParadoxType::Short, 0}, {"Type", ParadoxType::Long, 0}};
}

std::vector<ParadoxRow> chipTableRows(const std::vector<ChipsCsvEntry>& entries) {
  std::vector<ParadoxRow> rows;
  for (const ChipsCsvEntry& e : entries) {
    rows.push_back({e.code, e.name, e.size, std::to_string(e.tErase), std::to_string(e.tWrite), std::to_string(e.type)});
  }
  return rows;
}

}  // namespace brennik::chip_table
