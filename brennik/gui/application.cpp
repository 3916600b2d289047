#include "brennik/gui/application.h"

#include <cstdio>
#include <optional>

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "brennik/core/exit_codes.h"
#include "brennik/core/program_end.h"
#include "brennik/gui/main_window.h"
#include "brennik/gui/thread_hand_over.h"
#include "brennik/gui/window_fonts.h"
#include "brennik/gui/window_texts.h"
#include "brennik/platform/signals/signal_watcher.h"

namespace brennik::gui {

std::optional<Options> parseArguments(const QStringList& arguments, std::string& error) {
  Options options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--emulate")) {
      options.emulate = true;
    } else if (a == QLatin1String("--emulate-count") && i + 1 < arguments.size()) {
      bool ok = false;
      options.emulateCount = arguments[++i].toInt(&ok);
      if (!ok || options.emulateCount < 1 || options.emulateCount > 64) {
        error = "--emulate-count needs a number from 1 to 64";
        return std::nullopt;
      }
      options.emulate = true;
    } else if (a == QLatin1String("--chips") && i + 1 < arguments.size()) {
      options.chipsPath = arguments[++i].toStdString();
    } else if (a.startsWith(QLatin1String("--chips="))) {
      options.chipsPath = a.mid(8).toStdString();
    } else {
      error = "unknown argument: " + a.toStdString();
      return std::nullopt;
    }
  }
  return options;
}

void prepareApplication(QApplication& app, QTranslator& translator) {
  app.setApplicationName(QStringLiteral("brennik"));
  app.setFont(windowFont());
  // Standard buttons and Qt's own dialogs in Russian, as the rest of the window.
  if (translator.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(&translator);
  }
}

std::string windowCaption(const std::string& programmerName) {
  if (programmerName.empty()) return text::Caption;
  return std::string(text::Caption) + " — " + programmerName;
}

std::string fatalText(const std::string& message) {
  return message + text::FatalSeparator + text::FatalClosing;
}

int runWindow(const DeviceOpener& open, Interaction& dialogs, const std::function<void(MainWindow&)>& onWindow,
              SignalWatcher* watcher) {
  Devices devices;
  try {
    devices = open();
  } catch (const StartDeclined&) {
    return exit_code::Ok;
  } catch (const ProgramEnd& end) {
    // The programmer is opened before the window exists; failing here ends
    // the run with the box alone.
    dialogs.fatal(fatalText(end.what()));
    return end.exitCode();
  }
  MainWindow window(*devices.pipes, *devices.table, *devices.clock, dialogs);
  window.setWindowTitle(QString::fromStdString(windowCaption(devices.programmerName)));
  window.setChipTablePath(devices.tablePath);
  if (!devices.tableInUse.empty()) window.showChipTable(QString::fromStdString(devices.tableInUse));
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
