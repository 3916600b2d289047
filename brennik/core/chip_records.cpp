/*
 * Lists the chip table's records for choosing a chip by hand, and turns a typed Code back into its
 * two ID bytes, the reverse of ChipCode.
 */
#include "brennik/core/chip_records.h"

#include <charconv>

#include "brennik/core/chip_lookup.h"
#include "brennik/core/localized.h"

namespace brennik {

std::vector<ChipChoice> ListChipRecords(ChipTable& table) {
  std::vector<ChipChoice> records;
  const auto cursor = table.open();
  if (cursor->empty()) return records;
  const auto field = [&](std::string_view name) {
    auto value = cursor->field(name);
    if (!value) throw MissingField(fill(localized("в таблице чипов нет поля %1"), {name}));
    return *value;
  };
  for (;;) {
    records.push_back({field("Code"), field("Name"), field("Size")});
    if (cursor->atLast()) break;
    cursor->next();
  }
  return records;
}

std::optional<std::pair<std::uint8_t, std::uint8_t>> ParseChipCode(std::string_view text) {
  if (text.size() != 4) return std::nullopt;
  unsigned value = 0;
  // from_chars takes no sign and no "0x", so "0x1F" stops at 'x' and is refused; "1f5d" gives
  // 1F5Dh, which is split into 1Fh and 5Dh.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return std::pair{static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

}  // namespace brennik
