#pragma once
// What `brennik` opens at start: the USB programmer, or with --emulate the
// programmer emulator with a sample chip; and the chip table.
#include <filesystem>

#include "brennik/gui/application.h"

namespace brennik::gui {

// The chip table to read: --chips, else the first chips.db found in the
// working directory, the user's data folder, the installed sample.
std::filesystem::path chipTablePath(const Options& options);

// Throws ProgramEnd (with the start-up message) when the programmer cannot be opened.
Devices openDevices(const Options& options);

}  // namespace brennik::gui
