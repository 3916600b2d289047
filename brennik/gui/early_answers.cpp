/*
 * Decides from the arguments and the environment alone whether to print the version, print
 * UsageText, print NoDisplayText, or go on to start Qt. The environment comes in as a lookup
 * function, so a caller may pass getenv or a fixed table. The checks run in a fixed order: a lone
 * version or help flag, then a named platform, then a display variable. NoDisplay is returned only
 * when all of them fail.
 */
#include "brennik/gui/early_answers.h"

#include <algorithm>

namespace brennik::gui {

const char* const UsageText =
    "Usage: brennik [--chips PATH] [--transcript FILE] [--emulate [--emulate-... options]]\n"
    "\n"
    "  --chips PATH       chip table (default: chips.db in the working directory, else\n"
    "                     $XDG_DATA_HOME/brennik/chips.db, else the installed sample)\n"
    "  --transcript FILE  record every transfer with the programmer in FILE (JSON lines;\n"
    "                     FILE must not exist yet)\n"
    "  --emulate          open the window on the programmer emulator instead of the USB programmer\n"
    "  --emulate-chip CODE         the emulated chip by its Code in the table (default: the\n"
    "                              table's first chip the emulator can erase and write)\n"
    "  --emulate-image FILE        the emulated chip's contents (default: erased)\n"
    "  --emulate-persist           with --emulate-image: FILE keeps the chip between runs (read at\n"
    "                              start when it exists, written back at the end)\n"
    "  --emulate-rate BYTES_PER_S  pace the emulated data transfers (default 131072; 0: instant)\n"
    "  --emulate-erase-ms MS       how long the emulated erase takes (default 2000)\n"
    "  --emulate-faults \"PLAN\"     inject faults, e.g. \"seed=1 stall@2:0 flip@1:3\"\n"
    "  --emulate-instant           simulated time: waits cost no real time\n"
    "  --emulate-count N           emulate N programmers, emu-1 ... emu-N, to choose from;\n"
    "                              --emulate-chip, -image and -faults take a comma list\n"
    "  --emulate-replay FILE       the programmer answers as the transcript FILE recorded it\n"
    "  --replay-instant            with --emulate-replay: at once, not at the recorded pace\n"
    "  --help             this text\n"
    "  --version          the program's version\n";

const char* const NoDisplayText =
    "brennik: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
    "brennik-cli works without one\n";

namespace {

// A variable set to the empty string counts as unset, so an empty DISPLAY does not let the window
// start.
bool isSet(const std::function<const char*(const char*)>& environment, const char* name) {
  const char* value = environment(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

EarlyAnswer earlyAnswer(const std::vector<std::string>& args,
                        const std::function<const char*(const char*)>& environment) {
  // Only a lone flag answers early. With {"--version", "--emulate"} neither test matches, and the
  // call goes on to the display checks.
  if (args.size() == 1 && args[0] == "--version") return EarlyAnswer::Version;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return EarlyAnswer::Help;
  // A platform named on the command line or in QT_QPA_PLATFORM (offscreen,
  // vnc, ...) needs no display server; Qt reports its own failures then.
  const bool platformNamed = std::ranges::any_of(args, [](const std::string& a) {
    // The separate form matches either "-platform" or "--platform" as a whole word, while the
    // joined form matches only with a single dash.
    return a == "-platform" || a == "--platform" || a.starts_with("-platform=");
  });
  if (platformNamed || isSet(environment, "QT_QPA_PLATFORM")) return EarlyAnswer::Run;
  if (isSet(environment, "DISPLAY") || isSet(environment, "WAYLAND_DISPLAY")) return EarlyAnswer::Run;
  // Example: with args {"--emulate"}, DISPLAY unset, WAYLAND_DISPLAY empty and QT_QPA_PLATFORM
  // unset, every test fails and this line is reached.
  return EarlyAnswer::NoDisplay;
}

}  // namespace brennik::gui
