#pragma once
// The chip table's records by Code, for choosing a chip by hand.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "brennik/core/chip_table.h"
#include "brennik/core/interaction.h"

namespace brennik {

// Every record's Code, Name and Size text, in table order. Throws
// ChipTableError when the table cannot be opened, MissingField when a
// record lacks one of those fields.
std::vector<ChipChoice> ListChipRecords(ChipTable& table);

// A Code typed by a user: exactly four hex digits, either case, to the two
// ID bytes it stands for; nullopt for anything else.
std::optional<std::pair<std::uint8_t, std::uint8_t>> ParseChipCode(std::string_view text);

}  // namespace brennik
