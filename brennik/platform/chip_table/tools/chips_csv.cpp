/*
 * Reads and checks the chip list's CSV text and shapes it into Paradox table rows. splitCsvLine
 * breaks one line into fields. forEachCsvRow reads lines, finds the wanted columns in the first
 * non-blank line, and passes each later row's values, in the caller's column order, to a callback.
 * parseChipsCsv uses it to check each chip's code, name, size and numbers, and chipTableFields and
 * chipTableRows give the layout and rows that writeParadoxTable takes. Faults are thrown as
 * ChipsCsvError, prefixed with their line number by failAtCsvLine.
 */
#include "brennik/platform/chip_table/tools/chips_csv.h"

#include "brennik/core/localized.h"
#include "common/utf8.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

#include "brennik/platform/chip_table/chip_record.h"
#include "brennik/platform/chip_table/cp1251.h"

namespace brennik::chip_table {
namespace {

// These are the only Size texts accepted, matched exactly, so "1m" or "1 M" fails.
constexpr std::array<const char*, 8> kSizes = {"64K", "128K", "256K", "512K", "1M", "2M", "4M", "8M"};
// Name's width in the table, checked against the CP1251 encoding of the name, in which each
// character is one byte.
constexpr int kNameBytes = 40;

// Drops spaces and tabs at both ends; text that is all blanks gives an empty string.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Decimal, or hexadecimal after 0x.
long integerIn(const std::string& text, long high, std::size_t line, std::string_view column) {
  long value = -1;
  // Only "0x" or "0X" followed by at least one more character counts as hex: "0x1F" gives 31,
  // while "0x" alone is read as decimal and fails at the x.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* begin = text.data() + (hex ? 2 : 0);
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(begin, end, value, hex ? 16 : 10);
  // The whole text must be the number: "12a" stops at the a and fails, "-3" parses but fails value
  // < 0, and a value too large for long sets an error code.
  if (text.empty() || result.ec != std::errc() || result.ptr != end || value < 0 || value > high) {
    failAtCsvLine(line, fill(localized("%1 «%2» — не целое число от 0 до %3"), {column, text, std::to_string(high)}));
  }
  return value;
}


// Exactly four characters, each a digit or an upper-case A to F: "0a1F" fails on the lower-case a.
bool isChipCode(const std::string& code) {
  return code.size() == 4 && std::all_of(code.begin(), code.end(), [](char c) {
           return std::isdigit(static_cast<unsigned char>(c)) != 0 || (c >= 'A' && c <= 'F');
         });
}

}  // namespace

std::vector<std::string> splitCsvLine(const std::string& line) {
  // Starts with one empty field and each comma adds one, so an empty line gives one empty field
  // and "a,,b" gives three.
  std::vector<std::string> fields(1);
  bool quoted = false;
  bool quoteSeen = false;  // in this field
  std::size_t kept = 0;    // the field's text up to its last closing quote: never trimmed
  // Blanks around a value go, blanks inside its quotes stay.
  const auto finish = [&] {
    std::string& field = fields.back();
    // An unquoted field is trimmed at both ends. A quoted one loses only trailing blanks after its
    // closing quote, never going below kept: "a " followed by a blank keeps "a ".
    if (!quoteSeen) {
      field = trimmed(field);
    } else {
      const auto last = field.find_last_not_of(" \t");
      field.erase(std::max(kept, last == std::string::npos ? 0 : last + 1));
    }
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Inside quotes, a doubled quote is one literal quote, and the second one is skipped.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
        kept = fields.back().size();
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      // Blanks before the first opening quote are dropped, but text already in the field stays:
      // x"y" gives xy, and "a" "b" gives "a b".
      if (!quoteSeen && trimmed(fields.back()).empty()) fields.back().clear();
      quoted = true;
      quoteSeen = true;
    } else if (c == ',') {
      // A comma outside quotes ends the field and resets the per-field quote state.
      finish();
      fields.emplace_back();
      quoteSeen = false;
      kept = 0;
    } else {
      fields.back() += c;
    }
  }
  // The error here has no line number; forEachCsvRow catches it and adds one.
  if (quoted) throw ChipsCsvError(localized("кавычка не закрыта"));
  finish();
  return fields;
}

void failAtCsvLine(std::size_t line, const std::string& why) {
  throw ChipsCsvError(fill(localized("строка %1: %2"), {std::to_string(line), why}));
}

void forEachCsvRow(std::istream& input, std::span<const std::string_view> columns,
                   const std::function<void(std::size_t line, const std::vector<std::string>& values)>& row) {
  std::string line;
  std::size_t lineNumber = 0;
  // column[k] is where columns[k] sits in each row. A columnCount of 0 means no header has been
  // read yet.
  std::vector<std::size_t> column(columns.size());
  std::size_t columnCount = 0;
  std::vector<std::string> values(columns.size());
  while (std::getline(input, line)) {
    ++lineNumber;
    // Dropping a trailing CR lets CR LF files read like LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A byte order mark is only looked for at the start of the first line read.
    if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    // Blank lines are skipped before the UTF-8 check but still counted, so reported line numbers
    // match the file.
    if (trimmed(line).empty()) continue;
    // Thrown as CsvNotUtf8Error rather than through failAtCsvLine, so callers can tell a wrong
    // encoding apart from other faults.
    if (!chiptools::IsUtf8(line)) throw CsvNotUtf8Error(fill(localized("строка %1: не текст UTF-8"), {std::to_string(lineNumber)}));
    std::vector<std::string> fields;
    try {
      fields = splitCsvLine(line);
    } catch (const ChipsCsvError& e) {
      failAtCsvLine(lineNumber, e.what());
    }

    // The first non-blank line is the header. Each wanted name must match a trimmed field exactly;
    // for a repeated name the first one wins, and extra columns are ignored.
    if (columnCount == 0) {
      for (std::size_t k = 0; k < columns.size(); ++k) {
        const auto found = std::find(fields.begin(), fields.end(), columns[k]);
        if (found == fields.end()) failAtCsvLine(lineNumber, fill(localized("в строке заголовка нет столбца %1"), {columns[k]}));
        column[k] = static_cast<std::size_t>(found - fields.begin());
      }
      // splitCsvLine always gives at least one field, so columnCount becomes nonzero and every
      // later line is read as data.
      columnCount = fields.size();
      continue;
    }
    // Every data row must have exactly as many fields as the header: a header of 7 and a row of 6
    // fails.
    if (fields.size() != columnCount) {
      failAtCsvLine(lineNumber, fill(localized("значений: %1, а столбцов: %2"),
                                     {std::to_string(fields.size()), std::to_string(columnCount)}));
    }
    // values is reused for each row and holds the fields in the order of columns, not the file's
    // order.
    for (std::size_t k = 0; k < columns.size(); ++k) values[k] = fields[column[k]];
    row(lineNumber, values);
  }
  // Input that is empty or all blank lines has no header and fails here.
  if (columnCount == 0) throw ChipsCsvError(localized("нет строки заголовка"));
}

std::vector<ChipsCsvEntry> parseChipsCsv(std::istream& input) {
  std::vector<ChipsCsvEntry> entries;
  forEachCsvRow(input, kChipFieldNames, [&](std::size_t line, const std::vector<std::string>& values) {
    ChipsCsvEntry entry;
    entry.code = values[0];
    entry.name = values[1];
    entry.size = values[2];
    // Checks run in this order, so the first bad field of a line is the one reported.
    if (!isChipCode(entry.code)) failAtCsvLine(line, fill(localized("Code «%1» — не четыре заглавные шестнадцатеричные цифры"), {entry.code}));
    if (entry.name.empty()) failAtCsvLine(line, localized("Name пусто"));
    std::string encoded;
    try {
      // A character that CP1251 cannot hold makes utf8ToCp1251 throw; the message is rethrown with
      // the line number.
      encoded = utf8ToCp1251(entry.name);
    } catch (const std::runtime_error& e) {
      failAtCsvLine(line, e.what());
    }
    // The limit applies to the encoded bytes, so a 41-character name fails even though it is valid
    // UTF-8.
    if (encoded.size() > kNameBytes) {
      failAtCsvLine(line, fill(localized("Name длиннее %1 символов"), {std::to_string(kNameBytes)}));
    }
    if (std::find(kSizes.begin(), kSizes.end(), entry.size) == kSizes.end()) {
      failAtCsvLine(line, fill(localized("Size «%1» — не одно из 64K 128K 256K 512K 1M 2M 4M 8M"), {entry.size}));
    }
    // tErase and tWrite are checked to 0..255 and Type to 0..65535, so the casts cannot overflow.
    entry.tErase = static_cast<int>(integerIn(values[3], 255, line, kChipFieldNames[3]));
    entry.tWrite = static_cast<int>(integerIn(values[4], 255, line, kChipFieldNames[4]));
    entry.type = integerIn(values[5], 65535, line, kChipFieldNames[5]);
    entries.push_back(std::move(entry));
  });
  return entries;
}

std::vector<ParadoxFieldSpec> chipTableFields() {
  // The Alpha fields are 4, kNameBytes and 4 wide; the Short and Long fields are given width 0.
  return {{"Code", ParadoxType::Alpha, 4},   {"Name", ParadoxType::Alpha, kNameBytes},
          {"Size", ParadoxType::Alpha, 4},   {"tErase", ParadoxType::Short, 0},
          {"tWrite", ParadoxType::Short, 0}, {"Type", ParadoxType::Long, 0}};
}

std::vector<ParadoxRow> chipTableRows(const std::vector<ChipsCsvEntry>& entries) {
  std::vector<ParadoxRow> rows;
  for (const ChipsCsvEntry& e : entries) {
    // Each entry becomes one row in list order, with its numbers turned back into decimal text.
    rows.push_back({e.code, e.name, e.size, std::to_string(e.tErase), std::to_string(e.tWrite), std::to_string(e.type)});
  }
  return rows;
}

}  // namespace brennik::chip_table
