// brennik: the programmer's window. `--emulate` runs it against the programmer
// emulator, `--chips PATH` names the chip table.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QTranslator>

#include "brennik/core/exit_codes.h"
#include "brennik/gui/application.h"
#include "brennik/gui/device_setup.h"
#include "brennik/gui/dialog_interaction.h"
#include "brennik/gui/early_answers.h"
#include "brennik/gui/main_window.h"
#include "brennik/platform/messages/message_language.h"
#include "brennik/platform/signals/signal_watcher.h"
#include "chiptools/version.h"
#include "brennik/core/programmer_unavailable.h"

int main(int argc, char** argv) {
  // First, before any thread: it may set LANGUAGE in the environment.
  brennik::messages::useLanguageOfEnvironment(brennik::messages::catalogueFolder());
  switch (brennik::gui::earlyAnswer(std::vector<std::string>(argv + 1, argv + argc),
                                    [](const char* name) { return std::getenv(name); })) {
    case brennik::gui::EarlyAnswer::Version:
      std::printf("brennik %s\n", chiptools::Version);
      return brennik::exit_code::Ok;
    case brennik::gui::EarlyAnswer::Help:
      std::fputs(brennik::gui::UsageText, stdout);
      return brennik::exit_code::Ok;
    case brennik::gui::EarlyAnswer::NoDisplay:
      std::fputs(brennik::gui::NoDisplayText, stderr);
      return brennik::exit_code::Fatal;
    case brennik::gui::EarlyAnswer::Run: break;
  }
  // Before QApplication, which may start threads of its own: they all must
  // inherit the blocked signals.
  brennik::SignalWatcher watcher("brennik");
  QApplication app(argc, argv);
  // Qt took every locale category from the environment: numbers go back to C.
  brennik::messages::keepNumbersNeutral();
  QTranslator translator;
  brennik::gui::prepareApplication(app, translator);

  std::string error;
  const auto options = brennik::gui::parseArguments(QApplication::arguments(), error);
  if (!options) {
    std::fprintf(stderr, "brennik: %s\n%s", error.c_str(), brennik::gui::UsageText);
    return brennik::exit_code::Usage;
  }

  brennik::gui::DialogInteraction dialogs;
  const auto open = [&options]() -> brennik::gui::Devices {
    try {
      return brennik::gui::openDevices(*options);
    } catch (const brennik::ProgrammerUnavailable& missing) {
      // Why, and what to do, also goes to the terminal (the command that
      // installs the udev rule can be copied from there).
      std::fprintf(stderr, "brennik: %s\n", missing.detail().c_str());
      throw;
    }
  };
  // "Работать с эмулятором" in the box of a programmer not found: the same
  // options, on the emulator.
  const auto openEmulator = [&options]() -> brennik::gui::Devices {
    brennik::gui::Options emulated = *options;
    emulated.emulate = true;
    return brennik::gui::openDevices(emulated);
  };
  return brennik::gui::runWindow(open, dialogs,
                                 [&dialogs](brennik::gui::MainWindow& window) { dialogs.setWindow(&window); },
                                 &watcher, options->emulate ? brennik::gui::DeviceOpener() : openEmulator);
}
