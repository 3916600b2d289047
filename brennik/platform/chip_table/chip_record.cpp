#include "brennik/platform/chip_table/chip_record.h"

#include <algorithm>
#include <cctype>
#include <charconv>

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
    throw ChipRecordError(std::string(field) + " \"" + text + "\" is not a number from 0 to " + std::to_string(high) +
                              " (decimal, $hex or 0xhex)",
                          ChipRecordError::Reason::NumberOutOfRange, std::string(field), text);
  }
  return std::to_string(*value);
}

}  // namespace

ChipRecord checkedChipRecord(const ChipRecord& record) {
  ChipRecord out = record;
  const bool hexCode = out.code.size() == 4 && std::all_of(out.code.begin(), out.code.end(), [](char c) {
                         return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                       });
  if (!hexCode) {
    throw ChipRecordError("Code \"" + record.code + "\" is not four hex digits", ChipRecordError::Reason::CodeNotHex,
                          "Code", record.code);
  }
  // The lookup compares upper-case codes; a lower-case one would never be found.
  std::transform(out.code.begin(), out.code.end(), out.code.begin(),
                 [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
  if (out.name.empty()) throw ChipRecordError("Name is empty", ChipRecordError::Reason::NameEmpty, "Name", {});
  const auto& sizes = chipSizeTexts();
  if (std::find(sizes.begin(), sizes.end(), out.size) == sizes.end()) {
    throw ChipRecordError("Size \"" + record.size + "\" is not one of 64K 128K 256K 512K 1M 2M 4M 8M",
                          ChipRecordError::Reason::SizeUnknown, "Size", record.size);
  }
  // The operations keep tErase and tWrite in a byte and Type in 16 bits.
  out.tErase = checkedNumber(out.tErase, "tErase", 255);
  out.tWrite = checkedNumber(out.tWrite, "tWrite", 255);
  out.type = checkedNumber(out.type, "Type", 65535);
  return out;
}

}  // namespace brennik::chip_table
