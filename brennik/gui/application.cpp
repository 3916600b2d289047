#include "brennik/gui/application.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include "brennik/core/localized.h"

#include "brennik/core/exit_codes.h"
#include "brennik/core/program_end.h"
#include "brennik/core/programmer_unavailable.h"
#include "brennik/gui/main_window.h"
#include "brennik/gui/thread_hand_over.h"
#include "brennik/gui/window_fonts.h"
#include "brennik/gui/window_texts.h"
#include "brennik/platform/signals/signal_watcher.h"
#include "common/closest_name.h"
#include "emulators/programmer/emulated_programmer.h"

namespace brennik::gui {

namespace {

// At the end of the run: the emulated chip back where it is kept between
// runs (--emulate-persist); a failure is said on standard error.
class KeptChipSaver {
 public:
  explicit KeptChipSaver(Pipes* pipes) : emulated_(dynamic_cast<programmer_emu::EmulatedProgrammer*>(pipes)) {}
  ~KeptChipSaver() {
    if (emulated_ == nullptr) return;
    if (const auto problem = emulated_->saveKeptImage()) std::fprintf(stderr, "brennik: %s\n", problem->c_str());
  }
  KeptChipSaver(const KeptChipSaver&) = delete;
  KeptChipSaver& operator=(const KeptChipSaver&) = delete;

 private:
  programmer_emu::EmulatedProgrammer* emulated_;
};

// "unknown argument: --emulat: did you mean --emulate?"
// `word` as given, `name` its part before any "=".
std::string unknownArgument(const std::string& word, const std::string& name) {
  std::vector<std::string_view> names{"--chips", "--transcript", "--help", "--version"};
  names.insert(names.end(), std::begin(programmer_emu::EmulatorOptionNames), std::end(programmer_emu::EmulatorOptionNames));
  const auto near = chiptools::ClosestName(name, names);
  return "unknown argument: " + word + (near ? ": did you mean " + *near + "?" : "");
}

}  // namespace

std::optional<Options> parseArguments(const QStringList& arguments, std::string& error) {
  Options options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    // "--name=value" is "--name value".
    const QString& whole = arguments[i];
    const qsizetype equals = whole.startsWith(QLatin1String("--")) ? whole.indexOf('=') : -1;
    const std::string name = (equals < 0 ? whole : whole.left(equals)).toStdString();
    std::optional<std::string> attached;
    if (equals >= 0) attached = whole.mid(equals + 1).toStdString();
    const auto value = [&](std::string& out) {
      if (attached) {
        out = *std::exchange(attached, std::nullopt);
        return true;
      }
      if (i + 1 >= arguments.size()) return false;
      out = arguments[++i].toStdString();
      return true;
    };
    const auto emulator = programmer_emu::TakeEmulatorOption(name, value, options);
    if (emulator.taken == programmer_emu::Taken::Refused) {
      error = emulator.error;
      return std::nullopt;
    }
    std::string text;
    if (emulator.taken == programmer_emu::Taken::Taken) {
      // taken by the emulator's own parser
    } else if (name == "--chips") {
      if (!value(text) || text.empty()) {
        error = "--chips needs a path";
        return std::nullopt;
      }
      options.chipsPath = text;
    } else if (name == "--transcript") {
      if (!value(options.transcript) || options.transcript.empty()) {
        error = "--transcript needs a file";
        return std::nullopt;
      }
    } else {
      error = unknownArgument(whole.toStdString(), name);
      return std::nullopt;
    }
    if (attached) {
      error = name + " takes no value";
      return std::nullopt;
    }
  }
  if (auto problem = programmer_emu::CheckEmulatorOptions(options)) {
    error = *problem;
    return std::nullopt;
  }
  return options;
}

void prepareApplication(QApplication& app, QTranslator& translator) {
  // Once for the run: QSettings keeps the window's remembered folders under these.
  app.setOrganizationName(QStringLiteral("brennik"));
  app.setApplicationName(QStringLiteral("brennik"));
  // Wayland shells match the window to its desktop entry (and its icon) by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("io.github.chiptools.brennik"));
  app.setFont(windowFont());
  // Standard buttons and Qt's own dialogs in Russian, as the rest of the
  // window; in English they need no translation.
  if (textLanguage() == "ru" && translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(&translator);
  }
}

std::string windowCaption(const std::string& programmerName) {
  if (programmerName.empty()) return text::Caption.str();
  return std::string(text::Caption) + " — " + programmerName;
}

std::string fatalText(const std::string& message) {
  return message + text::FatalSeparator + text::FatalClosing.str();
}

int runWindow(const DeviceOpener& open, Interaction& dialogs, const std::function<void(MainWindow&)>& onWindow,
              SignalWatcher* watcher, const DeviceOpener& openEmulator) {
  // Start-up may wait on a dialog (which programmer, a failure box): a
  // signal then leaves every event loop, and the run ends as for a signal.
  const auto endedBySignal = [watcher] {
    if (watcher == nullptr || watcher->signal() == 0) return false;
    std::fprintf(stderr, "%s\n", watcher->interruptedLine().c_str());
    return true;
  };
  Devices devices;
  {
    std::optional<SignalWatcher::Scope> starting;
    if (watcher != nullptr) {
      starting.emplace(*watcher, [](int) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
      });
    }
    bool emulate = false;
    for (bool opened = false; !opened;) {
      try {
        devices = emulate ? openEmulator() : open();
        opened = true;
      } catch (const StartDeclined&) {
        return endedBySignal() ? watcher->exitCode() : exit_code::Ok;
      } catch (const ProgrammerUnavailable& missing) {
        // Plugged in, or let go by the program that held it: look again
        // without a restart, as often as the user asks.
        if (endedBySignal()) return watcher->exitCode();
        // A desktop user is offered the emulator by a button, not by an option.
        const bool offerEmulator = static_cast<bool>(openEmulator) && missing.why() == Unavailable::NotOnBus;
        const std::string why = offerEmulator ? text::NotOnBusWindowDetail.str() : missing.detail();
        const StartAnswer answer = dialogs.fatalOrRetry(fatalText(missing.what()), why, offerEmulator);
        if (endedBySignal()) return watcher->exitCode();  // a signal may close the box
        if (answer == StartAnswer::End) return missing.exitCode();
        emulate = answer == StartAnswer::Emulate;
      } catch (const ProgramEnd& end) {
        // The programmer is opened before the window exists; failing here ends
        // the run with the box alone.
        if (endedBySignal()) return watcher->exitCode();
        dialogs.fatal(fatalText(end.what()));
        return endedBySignal() ? watcher->exitCode() : end.exitCode();  // a signal may close the box
      }
    }
    if (endedBySignal()) return watcher->exitCode();
  }
  // Goes after the window, once its worker has stopped: the emulated chip
  // kept between runs (--emulate-persist) is written back.
  const KeptChipSaver keptChip(devices.pipes.get());
  MainWindow window(devices.recording ? *devices.recording : *devices.pipes, *devices.table, *devices.clock, dialogs);
  window.setWindowTitle(QString::fromStdString(windowCaption(devices.programmerName)));
  window.setChipTablePath(devices.tablePath);
  if (!devices.tableInUse.empty()) window.showChipTable(QString::fromStdString(devices.tableInUse));
  if (!devices.emulatorInUse.empty()) window.noteInLog(QString::fromStdString(devices.emulatorInUse));
  int endCode = 0;
  bool ended = false;
  QObject::connect(&window, &MainWindow::programEnded, &window, [&](int code) {
    ended = true;
    endCode = code;
    QCoreApplication::exit(code);
  });
  if (onWindow) onWindow(window);
  window.show();
  int code = 0;
  {
    // A signal reaches the window on its own thread; the watching ends
    // before the window goes, and a call still queued then is dropped with it.
    std::optional<SignalWatcher::Scope> watched;
    if (watcher != nullptr) {
      watched.emplace(*watcher, [&window](int signal) {
        QMetaObject::invokeMethod(
            &window,
            [&window, signal, mark = HandOverMark()] {
              mark.received();
              window.endForSignal(exit_code::EndedBySignal(signal));
            },
            Qt::QueuedConnection);
      });
    }
    code = QCoreApplication::exec();
  }
  if (watcher != nullptr && watcher->signal() != 0) {
    std::fprintf(stderr, "%s\n", watcher->interruptedLine().c_str());
    return watcher->exitCode();
  }
  return ended ? endCode : code;
}

}  // namespace brennik::gui
