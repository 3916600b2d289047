/*
 * Maps the chip table's text fields to a Chip. The two ID bytes become a four-digit Code, and the
 * records are walked from the first until that Code is found. The Size text, erase code, write
 * code and Type are then converted with SizeFromText and TableInteger. A field the table lacks
 * throws MissingField through the local field helper.
 */
#include "brennik/core/chip_lookup.h"

#include <array>
#include <charconv>
#include <utility>

#include "brennik/core/fatal_error.h"
#include "brennik/core/localized.h"
#include "brennik/core/log_texts.h"

namespace brennik {
namespace {

constexpr Text TableOpenError = Text("Ошибка при открытии базы данных чипов!");

std::string field(const ChipTableCursor& cursor, std::string_view name) {
  auto value = cursor.field(name);
  if (!value) throw MissingField(fill(localized("в таблице чипов нет поля %1"), {name}));
  return *value;
}

}  // namespace

// Each byte is split into its high and low nibble, and each nibble indexes the digit table, e.g.
// 0Ah, 3Ch gives "0A3C".
std::string ChipCode(std::uint8_t first, std::uint8_t second) {
  constexpr char Digits[] = "0123456789ABCDEF";
  return {Digits[first >> 4], Digits[first & 0x0F], Digits[second >> 4], Digits[second & 0x0F]};
}

std::int32_t TableInteger(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  std::int64_t value = 0;
  const bool hexPrefix = text.front() == '$';
  // Needs two characters, so a lone "0" is read as decimal zero.
  const bool cPrefix = text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  if (hexPrefix || cPrefix) {
    text.remove_prefix(hexPrefix ? 1 : 2);
    std::uint32_t hex = 0;
    // Up to eight hex digits: the 32-bit pattern, as the table's tools store it.
    if (text.empty() || text.size() > 8) return 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), hex, 16);
    if (ec != std::errc{} || end != text.data() + text.size()) return 0;
    // "$FFFFFFFF" is the pattern 0xFFFFFFFF, which the int32 cast turns into -1; a sign before it
    // then applies, so "-$1" gives -1.
    value = static_cast<std::int32_t>(hex);
  } else {
    // Unsigned, so a second sign ("--5") is unconvertible rather than read as one.
    std::uint64_t digits = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), digits, 10);
    // INT32_MAX + 1 is let through so "-2147483648" can reach INT32_MIN; an unsigned "2147483648"
    // is then caught by the range test below and gives 0.
    if (ec != std::errc{} || end != text.data() + text.size() || digits > INT32_MAX + 1ull) return 0;
    value = static_cast<std::int64_t>(digits);
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<std::int32_t>(value);
}

std::optional<std::uint32_t> SizeFromText(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, std::uint32_t>, 8> Sizes{{
      {"64K", 8192}, {"128K", 16384}, {"256K", 32768}, {"512K", 65536},
      {"1M", 131072}, {"2M", 262144}, {"4M", 524288}, {"8M", 1048576},
  }};
  for (const auto& [name, bytes] : Sizes) {
    // Exact match only: "256K" gives 32768, while "256k" or " 256K" gives nullopt.
    if (name == text) return bytes;
  }
  return std::nullopt;
}

bool LookupChip(ChipTable& table, Interaction& interaction, Chip& chip) {
  // Cleared first, so a lookup that matches nothing keeps no Name or Size from an earlier chip,
  // and the Size of 0 is what the return value reports.
  chip.Name.clear();
  chip.Size = 0;
  std::unique_ptr<ChipTableCursor> cursor;
  try {
    cursor = table.open();
  } catch (const ChipTableError&) {
    FatalError(interaction, TableOpenError.str());
  }
  if (cursor->empty()) return false;
  const std::string code = ChipCode(chip.firstId, chip.secondId);
  while (field(*cursor, "Code") != code && !cursor->atLast()) cursor->next();
  if (field(*cursor, "Code") == code) {
    chip.Name = field(*cursor, "Name");
    const auto size = SizeFromText(field(*cursor, "Size"));
    if (!size) FatalError(interaction, log_text::SizeTextError.str());
    chip.Size = *size;
  }
  chip.tErase = static_cast<std::uint8_t>(TableInteger(field(*cursor, "tErase")));
  chip.tWrite = static_cast<std::uint8_t>(TableInteger(field(*cursor, "tWrite")));
  chip.Type = static_cast<std::uint16_t>(TableInteger(field(*cursor, "Type")));
  return chip.Size != 0;
}

}  // namespace brennik
