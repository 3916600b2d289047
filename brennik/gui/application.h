#pragma once
// Start-up and run of the window program, shared by main() and the tests.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QStringList>

#include "brennik/core/chip_table.h"
#include "brennik/core/clock.h"
#include "brennik/core/interaction.h"
#include "brennik/core/pipes.h"
#include "brennik/platform/chip_table/table_target.h"
#include "common/transcript_file.h"
#include "emulators/programmer/emulator_options.h"

class QApplication;
class QTranslator;

namespace brennik {
class SignalWatcher;
}

namespace brennik::gui {

class MainWindow;

// Everything the operations talk to, opened before the window shows.
// Declared so that the clock goes last: the pipes may use it as they close.
struct Devices {
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Pipes> pipes;
  // With --transcript: the record, and the pipes the operations drive, which
  // write it and pass every transfer on to `pipes`.
  std::unique_ptr<chiptools::TranscriptFile> transcript;
  std::unique_ptr<Pipes> recording;
  std::unique_ptr<ChipTable> table;
  chip_table::TableTarget tablePath;  // the table's file, for the chip table window (empty path: none)
  std::string tableInUse;  // for the status line: which table, from where
  // The programmer chosen among several, for the window's title; empty when
  // there was only one to take.
  std::string programmerName;
  // With --emulate: the log line that says so, naming the emulated chip.
  std::string emulatorInUse;
};

// The user declined to choose among several programmers: the run ends
// normally, without a window.
class StartDeclined : public std::exception {
 public:
  const char* what() const noexcept override { return "no programmer chosen"; }
};

// Opens the devices; throws ProgramEnd when the run cannot start.
using DeviceOpener = std::function<Devices()>;

// The emulator's options are those of brennik-cli, from one parser, with the
// same default chip; only the pacing differs: the window's emulator is paced
// so that its progress can be followed (128 KB a second, an erase in two).
struct Options : programmer_emu::EmulatorOptions {
  Options() {
    emulateRate = 128 * 1024;
    emulateEraseMs = 2000;
  }
  std::optional<std::string> chipsPath;  // --chips PATH
  std::string transcript;                // --transcript FILE: record the exchange there (a new file)
};

// nullopt (and `error` filled) for arguments we do not know.
std::optional<Options> parseArguments(const QStringList& arguments, std::string& error);

// Font and Russian standard buttons for the whole application.
void prepareApplication(QApplication& app, QTranslator& translator);

// Opens the devices, then shows the window and runs until it is closed or an
// operation ends the run. A start-up failure shows the fatal box through
// `dialogs` and returns its code without ever making the window. `onWindow`
// is called once the window exists (main gives its dialogs a parent there,
// tests start driving it). `watcher`, when given, turns a signal into a stop
// of the running operation, then the end of the run with 128 + the signal.
// `openEmulator`, when given, is offered in the box of a programmer not
// found, and opens the window on the programmer emulator in its place.
int runWindow(const DeviceOpener& open, Interaction& dialogs,
              const std::function<void(MainWindow&)>& onWindow = {}, SignalWatcher* watcher = nullptr,
              const DeviceOpener& openEmulator = {});

// The window's caption, naming the programmer when one was chosen among several.
std::string windowCaption(const std::string& programmerName);

// The fatal box's text: the message, a line feed, a carriage return and the closing sentence.
std::string fatalText(const std::string& message);

}  // namespace brennik::gui
