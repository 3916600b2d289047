#pragma once
// The programmer emulator's refusals in brennik-cli's words: the emulator
// names what went wrong, these say it in the language of the run.
#include <string>

#include "emulators/programmer/emulated_programmer.h"
#include "emulators/programmer/emulator_options.h"

namespace brennik::cli {

// An emulator option that is missing its value or does not fit the others.
std::string EmulatorOptionText(const programmer_emu::OptionIssue& issue);

// An emulator that cannot be set up (no such chip, an unreadable image, …).
std::string EmulationErrorText(const programmer_emu::EmulationError& error);

}  // namespace brennik::cli
