/*
 * Builds a field's record bytes from a chip record's text, the reverse of paradoxFieldText. Alpha
 * texts are encoded in the table's code page and zero-padded to the field size. Short, long,
 * number, currency and BCD fields take only a decimal integer, checked against the field's range,
 * and store it in Paradox's sortable byte form. Each refusal is a ChipRecordError that names the
 * field and quotes the text.
 */
#include "brennik/platform/chip_table/paradox_field_value.h"

#include "brennik/core/localized.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "brennik/platform/chip_table/chip_record.h"

namespace brennik::chip_table {
namespace {

// Fills out from its last byte backwards, so out's size sets the width; for example, width 2 and
// 0x1234 give {0x12, 0x34}.
void putBigEndian(std::vector<unsigned char>& out, std::uint64_t value) {
  for (std::size_t i = out.size(); i-- > 0;) {
    out[i] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
  }
}

std::int64_t integerOf(std::string_view text, std::string_view name, std::int64_t low, std::int64_t high) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must parse. Empty text, a leading "+", trailing characters and a value outside
  // [low, high] are all refused.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < low || value > high) {
    throw ChipRecordError(fill(localized("%1 «%2» не помещается в поле %1 таблицы (от %3 до %4)"),
                               {name, text, std::to_string(low), std::to_string(high)}));
  }
  return value;
}

// Big-endian with the sign bit inverted, so the bytes sort as the values;
// the most negative value is left out: its bytes would read as empty.
std::vector<unsigned char> integerBytes(std::int64_t value, std::size_t width) {
  std::vector<unsigned char> out(width);
  const std::uint64_t sign = std::uint64_t{1} << (width * 8 - 1);
  // The value is masked to the width before the sign bit is flipped; for example, −5 in 2 bytes
  // becomes 0xFFFB ^ 0x8000 = 0x7FFB.
  putBigEndian(out, (static_cast<std::uint64_t>(value) & ((sign << 1) - 1)) ^ sign);
  return out;
}

std::vector<unsigned char> doubleBytes(double value) {
  auto raw = std::bit_cast<std::uint64_t>(value);
  // A sign bit of 0, +0.0 included, gets the top bit set, and a negative value is inverted whole;
  // this is the reverse of what the reader undoes.
  raw = (raw >> 63) == 0 ? raw | (std::uint64_t{1} << 63) : ~raw;
  std::vector<unsigned char> out(8);
  putBigEndian(out, raw);
  return out;
}

// Packed decimal: sign and scale in the first byte, then 32 digits.
std::vector<unsigned char> bcdBytes(std::int64_t value, int decimals) {
  std::vector<unsigned char> out(17, 0);
  const bool negative = value < 0;
  std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-value) : static_cast<std::uint64_t>(value);
  std::size_t nibble = 32;
  for (int i = 0; i < decimals; ++i) --nibble;  // digits after the point stay 0
  std::vector<unsigned> digits(32, 0);
  // Digits fill leftwards from the last nibble before the point; for example, 123 with 2 decimals
  // puts 1, 2, 3 in nibbles 27, 28, 29.
  while (nibble-- > 0 && magnitude > 0) {
    digits[nibble] = static_cast<unsigned>(magnitude % 10);
    magnitude /= 10;
  }
  // Bit 7 marks a positive value, and the low bits hold the scale.
  out[0] = static_cast<unsigned char>((negative ? 0x00 : 0x80) | decimals);
  for (std::size_t i = 0; i < 32; ++i) {
    // Each digit of a negative value is stored as 15 minus the digit, so its zero padding becomes
    // 0xF nibbles.
    const unsigned digit = negative ? 15 - digits[i] : digits[i];
    out[1 + i / 2] |= static_cast<unsigned char>(i % 2 == 0 ? digit << 4 : digit);
  }
  return out;
}

}  // namespace

std::vector<unsigned char> paradoxFieldBytes(const ParadoxField& field, std::string_view utf8Name,
                                             std::string_view text, const TableCodePage& codePage) {
  const std::string name(utf8Name);
  switch (field.type) {
    case ParadoxType::Alpha: {
      const auto converted = codePage.encode(text);
      if (!converted) {
        throw ChipRecordError(fill(localized("в %1 «%2» есть символ, которого нет в кодовой странице таблицы (%3)"),
                                   {name, text, std::to_string(codePage.used())}),
                              ChipRecordError::Reason::Unstorable, name, std::string(text));
      }
      const std::string& encoded = *converted;
      // The limit counts bytes, and each character of these code pages takes one byte.
      if (encoded.size() > field.size) {
        throw ChipRecordError(fill(localized("%1 «%2» длиннее поля %1 таблицы (%3 символов)"),
                                   {name, text, std::to_string(field.size)}),
                              ChipRecordError::Reason::TooLong, name, std::string(text), std::to_string(field.size));
      }
      // Shorter texts are padded with zero bytes, which the reader takes as the end of the text.
      std::vector<unsigned char> out(field.size, 0);
      std::copy(encoded.begin(), encoded.end(), out.begin());
      return out;
    }
    case ParadoxType::Short:
      // Each width's lowest value is refused because its stored bytes would be all zero and read
      // back as NULL.
      return integerBytes(integerOf(text, name, -32767, 32767), 2);
    case ParadoxType::Long:
    case ParadoxType::AutoIncrement:
      return integerBytes(integerOf(text, name, -2147483647, 2147483647), 4);
    case ParadoxType::Number:
    case ParadoxType::Currency:
      // Limited to ±2^53, the range in which every integer is exact in a double.
      return doubleBytes(static_cast<double>(integerOf(text, name, -(std::int64_t{1} << 53), std::int64_t{1} << 53)));
    case ParadoxType::Bcd: {
      std::int64_t limit = 1;
      // limit becomes 10^(32 − decimals), capped at 10^17 so it stays within int64. For example,
      // 20 decimals give 10^12, so values up to 999999999999 are taken.
      for (int i = 0; i < 32 - field.decimals && limit < 100000000000000000; ++i) limit *= 10;
      return bcdBytes(integerOf(text, name, -(limit - 1), limit - 1), field.decimals);
    }
    default:
      // Date, time, timestamp, logical and binary fields take no chip text.
      throw ChipRecordError(fill(localized("у поля %1 таблицы тип, который не вмещает «%2»"), {name, text}));
  }
}

}  // namespace brennik::chip_table
