#include "brennik/platform/chip_table/chip_record.h"

#include "brennik/core/localized.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

namespace brennik::chip_table {

const std::array<std::string_view, 8>& chipSizeTexts() {
  static constexpr std::array<std::string_view, 8> sizes = {"64K", "128K", "256K", "512K", "1M", "2M", "4M", "8M"};
  return sizes;
}

std::optional<long> parseChipNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with('$')) {
    text.remove_prefix(1);
    base = 16;
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  // Digits only: a sign or a blank would read differently in other tools.
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return std::nullopt;
  }
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

namespace {

std::string checkedNumber(const std::string& text, std::string_view field, long high) {
  const auto value = parseChipNumber(text);
  if (!value || *value > high) {
    throw ChipRecordError(fill(localized("%1 «%2» — не число от 0 до %3 (десятичное, $hex или 0xhex)"),
                               {field, text, std::to_string(high)}),
                          ChipRecordError::Reason::NumberOutOfRange, std::string(field), text);
  }
  return std::to_string(*value);
}

// C0 controls, DEL and C1 controls (U+0080..U+009F, C2 80..C2 9F in UTF-8).
std::optional<unsigned> controlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return c;
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return next;
    }
  }
  return std::nullopt;
}

// The text with its control characters as \xNN, so that a refusal stays one line.
std::string visible(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

ChipRecord checkedChipRecord(const ChipRecord& record) {
  ChipRecord out = record;
  const bool hexCode = out.code.size() == 4 && std::all_of(out.code.begin(), out.code.end(), [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                       });
  if (!hexCode) {
    throw ChipRecordError(fill(localized("Code «%1» — не четыре шестнадцатеричные цифры"), {record.code}),
                          ChipRecordError::Reason::CodeNotHex,
                          "Code", record.code);
  }
  // The lookup compares upper-case codes; a lower-case one would never be found.
  std::transform(out.code.begin(), out.code.end(), out.code.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  if (out.name.empty()) throw ChipRecordError(localized("Name пусто"), ChipRecordError::Reason::NameEmpty, "Name", {});
  // A name is one line: the listing, the CSV file and the log show it so.
  if (const auto control = controlCharacter(out.name)) {
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", *control);
    throw ChipRecordError(fill(localized("в Name «%1» есть управляющий символ (%2); имя — одна строка печатного текста"),
                               {visible(out.name), code}),
                          ChipRecordError::Reason::ControlCharacter, "Name", visible(out.name), code);
  }
  const auto& sizes = chipSizeTexts();
  if (std::find(sizes.begin(), sizes.end(), out.size) == sizes.end()) {
    throw ChipRecordError(fill(localized("Size «%1» — не одно из 64K 128K 256K 512K 1M 2M 4M 8M"), {record.size}),
                          ChipRecordError::Reason::SizeUnknown, "Size", record.size);
  }
  // The operations keep tErase and tWrite in a byte and Type in 16 bits.
  out.tErase = checkedNumber(out.tErase, "tErase", 255);
  out.tWrite = checkedNumber(out.tWrite, "tWrite", 255);
  out.type = checkedNumber(out.type, "Type", 65535);
  return out;
}

}  // namespace brennik::chip_table
