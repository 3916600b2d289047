/*
 * Turns one field's record bytes into text according to the field's Paradox type. Integers, dates
 * and times are big-endian with the sign bit flipped, so the bytes sort like the values. Doubles
 * and timestamps set the top bit when positive and invert every bit when negative. An all-zero
 * field counts as NULL and gives empty text, so the helpers only see non-null bytes. Dates go
 * through pxlib's Gregorian conversion, while BCD is decoded here.
 */
#include "brennik/platform/chip_table/paradox_field_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "brennik/platform/chip_table/code_page.h"
#include "brennik/platform/chip_table/pxlib.h"

namespace brennik::chip_table {
namespace {

constexpr long kDaysBeforeYearOne = 1721425;  // Julian day number of 31.12.0000

bool isNull(std::span<const unsigned char> bytes) {
  // An empty span also counts as null, since all_of holds over no bytes.
  return std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0; });
}

std::uint64_t bigEndian(std::span<const unsigned char> bytes) {
  std::uint64_t value = 0;
  // Takes up to 8 bytes, first byte highest; for example, {0x01, 0x02} gives 0x0102.
  for (unsigned char b : bytes) value = (value << 8) | b;
  return value;
}

// Paradox keeps integers big-endian with the sign bit inverted, so that the
// bytes sort in the order of the values.
std::int64_t paradoxInteger(std::span<const unsigned char> bytes) {
  const unsigned bits = static_cast<unsigned>(bytes.size() * 8);
  const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
  // For 2 bytes, 0x8005 gives raw 0x0005, which is 5. 0x7FFB gives raw 0xFFFB, whose sign bit is
  // set, so the result is 0xFFFB − 0x10000 = −5.
  const std::uint64_t raw = bigEndian(bytes) ^ sign;
  return (raw & sign) != 0 ? static_cast<std::int64_t>(raw) - static_cast<std::int64_t>(sign << 1)
                           : static_cast<std::int64_t>(raw);
}

// Doubles likewise: a positive value has its sign bit set, a negative one is
// stored with every bit inverted.
double paradoxDouble(std::span<const unsigned char> bytes) {
  std::uint64_t raw = bigEndian(bytes);
  constexpr std::uint64_t sign = std::uint64_t{1} << 63;
  // For example, a stored 0xBFF0000000000000 has its top bit cleared and becomes
  // 0x3FF0000000000000, which is 1.0.
  raw = (raw & sign) != 0 ? raw ^ sign : ~raw;
  return std::bit_cast<double>(raw);
}

std::string numberText(double value) {
  // Caught first so that −0.0 also prints as 0.
  if (value == 0) return "0";
  char buffer[400];
  // Whole values print in fixed form so they keep every digit; 1e20 becomes 100000000000000000000
  // instead of 1e+20. Other values take the shortest form that reads back exactly.
  const bool whole = std::isfinite(value) && value == std::trunc(value);
  const auto result = whole ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string dateText(long days) {
  int year = 0;
  int month = 0;
  int day = 0;
  // The stored count is shifted by kDaysBeforeYearOne into the day numbering that pxlib converts.
  PX_SdnToGregorian(days + kDaysBeforeYearOne, &year, &month, &day);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", day, month, year);
  return buffer;
}

std::string timeText(std::int64_t milliseconds) {
  // Fractions of a second are dropped and hours wrap at 24; for example, 3723500 ms gives
  // 01:02:03.
  const std::int64_t seconds = milliseconds / 1000;
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return buffer;
}

std::string timestampText(double milliseconds) {
  // A value outside this range is printed as a plain number instead of being split into a date and
  // a time.
  if (!std::isfinite(milliseconds) || milliseconds < 0 || milliseconds > 1e17) return numberText(milliseconds);
  const auto ms = static_cast<std::int64_t>(milliseconds);
  constexpr std::int64_t msPerDay = 86400000;
  // Whole days become the date, and the remaining milliseconds become the time of day.
  return dateText(static_cast<long>(ms / msPerDay)) + " " + timeText(ms % msPerDay);
}

// Packed decimal: the first byte holds the sign (bit 7 set: positive) and
// the digits after the point; then 32 digits, one per nibble, the last
// `decimals` of them after the point. A negative value has every digit
// stored as 15 minus the digit. pxlib's own decoder leaks on a bad value.
std::string bcdText(const ParadoxField& field, std::span<const unsigned char> bytes) {
  // Any other size, or a scale beyond the 32 digits, gives empty text, the same as a damaged
  // value.
  if (bytes.size() != 17 || field.decimals > 32) return {};
  const bool negative = (bytes[0] & 0x80) == 0;
  std::string digits;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    for (const int shift : {4, 0}) {
      int digit = (bytes[i] >> shift) & 0x0F;
      if (negative) digit = 15 - digit;
      // After the complement, a nibble above 9 marks a damaged value.
      if (digit > 9) return {};
      digits += static_cast<char>('0' + digit);
    }
  }
  // For example, with 2 decimals and digits ending in …012345, whole ends …0123 and fraction is
  // "45", so the text is 123.45.
  const auto point = digits.size() - static_cast<std::size_t>(field.decimals);
  std::string whole = digits.substr(0, point);
  std::string fraction = digits.substr(point);
  // find_first_not_of gives npos when every digit is zero; min caps it, so the whole part is
  // erased and then set to "0".
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (whole.empty()) whole = "0";
  std::string text = fraction.empty() ? whole : whole + "." + fraction;
  // A negative zero prints without a sign.
  return negative && text != "0" ? "-" + text : text;
}

}  // namespace

std::string paradoxFieldText(const ParadoxField& field, std::span<const unsigned char> bytes,
                             const TableCodePage& codePage) {
  switch (field.type) {
    case ParadoxType::Alpha: {
      // Text ends at the first NUL, or at the end of the field when there is none.
      const auto end = std::find(bytes.begin(), bytes.end(), 0);
      return codePage.decode(std::string(bytes.begin(), end));
    }
    case ParadoxType::Short:
    case ParadoxType::Long:
    case ParadoxType::AutoIncrement:
      return isNull(bytes) ? std::string() : std::to_string(paradoxInteger(bytes));
    case ParadoxType::Number:
    case ParadoxType::Currency:
      return isNull(bytes) ? std::string() : numberText(paradoxDouble(bytes));
    case ParadoxType::Logical:
      // 0 is NULL, 0x80 is false, and any other byte is true.
      if (bytes[0] == 0) return {};
      return bytes[0] == 0x80 ? "False" : "True";
    case ParadoxType::Date:
      return isNull(bytes) ? std::string() : dateText(static_cast<long>(paradoxInteger(bytes)));
    case ParadoxType::Time: {
      if (isNull(bytes)) return {};
      const std::int64_t milliseconds = paradoxInteger(bytes);
      // A negative time is not turned into a clock time but printed as its millisecond count.
      return milliseconds < 0 ? std::to_string(milliseconds) : timeText(milliseconds);
    }
    case ParadoxType::Timestamp:
      return isNull(bytes) ? std::string() : timestampText(paradoxDouble(bytes));
    case ParadoxType::Bcd:
      return isNull(bytes) ? std::string() : bcdText(field, bytes);
    default:
      // Types with no text form here, such as binary fields, give empty text.
      return {};
  }
}

}  // namespace brennik::chip_table
