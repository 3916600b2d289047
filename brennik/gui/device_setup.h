#pragma once
// What `brennik` opens at start: the USB programmer, or with --emulate the
// programmer emulator with a sample chip; and the chip table.
#include <filesystem>

#include "brennik/gui/application.h"
#include "brennik/gui/programmer_choice_dialog.h"

namespace brennik::gui {

// The chip table to read: --chips, else the first chips.db found in the
// working directory, the user's data folder, the installed sample.
std::filesystem::path chipTablePath(const Options& options);

// Throws ProgramEnd (with the start-up message) when the programmer cannot be
// opened. With several programmers attached (or --emulate-count above one)
// `choose` picks the one to open (StartDeclined when the user declines) and
// Devices::programmerName names it; with one, it is taken as it is.
Devices openDevices(const Options& options, const ProgrammerChooser& choose = askForProgrammer);

}  // namespace brennik::gui
