#include "brennik/gui/early_answers.h"

#include <algorithm>

namespace brennik::gui {

const char* const UsageText =
    "Usage: brennik [--emulate] [--chips PATH]\n"
    "\n"
    "  --chips PATH   chip table (default: chips.db in the working directory)\n"
    "  --emulate      open the window on the programmer emulator instead of the USB programmer\n"
    "  --help         this text\n"
    "  --version      the program's version\n";

const char* const NoDisplayText =
    "brennik: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
    "brennik-cli works without one\n";

namespace {

bool isSet(const std::function<const char*(const char*)>& environment, const char* name) {
  const char* value = environment(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

EarlyAnswer earlyAnswer(const std::vector<std::string>& args,
                        const std::function<const char*(const char*)>& environment) {
  if (args.size() == 1 && args[0] == "--version") return EarlyAnswer::Version;
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) return EarlyAnswer::Help;
  // A platform named on the command line or in QT_QPA_PLATFORM (offscreen,
  // vnc, ...) needs no display server; Qt reports its own failures then.
  const bool platformNamed = std::ranges::any_of(args, [](const std::string& a) {
    return a == "-platform" || a == "--platform" || a.starts_with("-platform=");
  });
  if (platformNamed || isSet(environment, "QT_QPA_PLATFORM")) return EarlyAnswer::Run;
  if (isSet(environment, "DISPLAY") || isSet(environment, "WAYLAND_DISPLAY")) return EarlyAnswer::Run;
  return EarlyAnswer::NoDisplay;
}

}  // namespace brennik::gui
