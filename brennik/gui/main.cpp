// brennik: the programmer's window. `--emulate` runs it against the programmer
// emulator, `--chips PATH` names the chip table.
#include <cstdio>
#include <string>

#include <QApplication>
#include <QTranslator>

#include "brennik/core/exit_codes.h"
#include "brennik/gui/application.h"
#include "brennik/gui/device_setup.h"
#include "brennik/gui/dialog_interaction.h"
#include "brennik/gui/main_window.h"
#include "brennik/platform/signals/signal_watcher.h"
#ifdef BRENNIK_HAVE_USB
#include "brennik/platform/usb/usb_programmer.h"
#endif

int main(int argc, char** argv) {
  // Before QApplication, which may start threads of its own: they all must
  // inherit the blocked signals.
  brennik::SignalWatcher watcher("brennik");
  QApplication app(argc, argv);
  QTranslator translator;
  brennik::gui::prepareApplication(app, translator);

  std::string error;
  const auto options = brennik::gui::parseArguments(QApplication::arguments(), error);
  if (!options) {
    std::fprintf(stderr, "brennik: %s\nusage: brennik [--emulate] [--emulate-count N] [--chips PATH]\n", error.c_str());
    return brennik::exit_code::Usage;
  }

  brennik::gui::DialogInteraction dialogs;
  const auto open = [&options]() -> brennik::gui::Devices {
#ifdef BRENNIK_HAVE_USB
    try {
      return brennik::gui::openDevices(*options);
    } catch (const brennik::UsbAccessDenied& denied) {
      // The box keeps the usual message; the way to fix it goes to the terminal.
      std::fprintf(stderr, "brennik: %s\n", denied.detail().c_str());
      throw;
    }
#else
    return brennik::gui::openDevices(*options);
#endif
  };
  return brennik::gui::runWindow(open, dialogs,
                                 [&dialogs](brennik::gui::MainWindow& window) { dialogs.setWindow(&window); },
                                 &watcher);
}
