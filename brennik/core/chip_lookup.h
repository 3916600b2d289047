#pragma once
// Looking a chip up in the chip table by its ID bytes.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "brennik/core/chip.h"
#include "brennik/core/chip_table.h"
#include "brennik/core/interaction.h"

namespace brennik {

// A record lacks a field the lookup reads: the table is not a chip table.
class MissingField : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The lookup key: both ID bytes as four upper-case hex digits (1F, 5D -> "1F5D").
std::string ChipCode(std::uint8_t first, std::uint8_t second);

// An integer field in its text form: leading blanks, an optional sign, then
// decimal digits or hex digits after "$" (or "0x", which tables edited by
// hand carry). Anything else, or a value out of 32-bit range, is 0.
std::int32_t TableInteger(std::string_view text);

// A size text ("64K" .. "8M", capacity in bits) to bytes; nullopt if unknown.
std::optional<std::uint32_t> SizeFromText(std::string_view text);

// Fills `chip` from the first record whose Code matches its ID bytes; true
// when one was found. A table that will not open or a bad size text in the
// matching record end the run (FatalError).
bool LookupChip(ChipTable& table, Interaction& interaction, Chip& chip);

}  // namespace brennik
