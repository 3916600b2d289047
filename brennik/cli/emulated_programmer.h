#pragma once
// The programmer emulator with a sample chip, for --emulate.
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "brennik/cli/cli_options.h"
#include "brennik/core/chip_table.h"
#include "brennik/core/clock.h"
#include "brennik/core/pipes.h"

namespace brennik::cli {

// The emulated chip cannot be set up as asked (unknown code, bad image).
class EmulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pipes served by a device model that holds the chip named by the options;
// `index` picks the entries of programmer emu-(index+1) from their comma lists.
std::unique_ptr<Pipes> MakeEmulatedProgrammer(const Options& options, ChipTable& table, Clock& clock,
                                              std::uint32_t index = 0);

}  // namespace brennik::cli
