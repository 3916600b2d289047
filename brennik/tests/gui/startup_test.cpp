// Start-up: a programmer that cannot be opened shows the fatal box and ends
// without a window; "Завершить" in the real dialog ends the real process.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "brennik/core/exit_codes.h"
#include "brennik/core/memory_chip_table.h"
#include "brennik/core/program_end.h"
#include "brennik/gui/application.h"
#include "brennik/gui/dialog_interaction.h"
#include "emulators/programmer/emulated_programmer.h"
#include "brennik/gui/main_window.h"
#include "emulators/programmer/manual_clock.h"
#include "scripted_interaction.h"
#include "window_fixture.h"

namespace brennik::gui {
namespace {

// The loader throws instead of giving devices; the run shows its text through the fatal question
// with the closing sentence appended, returns Fatal and never builds a window.
TEST(StartupTest, ProgrammerMissingShowsTheFatalBoxAndNoWindow) {
  testing::ScriptedInteraction dialogs;
  bool windowMade = false;
  const int code = runWindow(
      []() -> Devices { throw ProgramEnd(exit_code::Fatal, "Не удалось получить доступ к устройству!"); },
      dialogs, [&](MainWindow&) { windowMade = true; });
  EXPECT_EQ(code, exit_code::Fatal);
  EXPECT_FALSE(windowMade);
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{
                               "fatal: Не удалось получить доступ к устройству!\n\rПрограмма будет аварийно завершена."});
}

// The clock is made first because the emulated programmer is built on it; the devices then hold
// the clock, the programmer, the table and an 8192-byte chip with the given faults.
Devices emulatedDevices(const programmer_emu::FaultPlan& faults) {
  Devices devices;
  devices.clock = std::make_unique<programmer_emu::ManualClock>();
  auto programmer = std::make_unique<programmer_emu::EmulatedProgrammer>(*devices.clock);
  programmer->model().insertChip({.size = 8192, .firstId = 0x97, .secondId = 0x02});
  programmer->model().setFaults(faults);
  devices.pipes = std::move(programmer);
  devices.table = std::make_unique<MemoryChipTable>(testing::testTable());
  return devices;
}

TEST(StartupTest, ClosingTheWindowEndsTheRunNormally) {
  testing::ScriptedInteraction dialogs;
  // A close on the first turn of the event loop, with no operation running, ends the run with Ok.
  const int code = runWindow([] { return emulatedDevices({}); }, dialogs, [](MainWindow& window) {
    QTimer::singleShot(0, &window, [&window] { window.close(); });
  });
  EXPECT_EQ(code, exit_code::Ok);
}

TEST(StartupTest, TheStatusLineNamesTheChipTableBetweenOperations) {
  testing::ScriptedInteraction dialogs;
  QString shown, whileRunning, after;
  runWindow(
      [] {
        Devices devices = emulatedDevices({});
        // This text is what the status line's label must carry in its tooltip.
        devices.tableInUse = "Таблица чипов: /usr/share/brennik/chips.db (образец из установки)";
        return devices;
      },
      dialogs, [&](MainWindow& window) {
        QTimer::singleShot(0, &window, [&] {
          auto* label = window.findChild<QLabel*>("ChipTableLabel");
          ASSERT_NE(label, nullptr);
          // Shortened to fit the line; the whole is its tooltip.
          shown = label->isVisible() ? label->toolTip() : QString();
          // Connected before the click so the end of the identify operation is caught; the label
          // is read again then and the window closed, which ends runWindow.
          QObject::connect(&window, &MainWindow::operationFinished, &window, [&window, label, &after] {
            after = label->isVisible() ? label->toolTip() : QString();
            window.close();
          });
          // The label is read straight after the click, while the operation is still running, when
          // the label is expected to be hidden.
          window.findChild<QPushButton*>("GetIdent")->click();
          whileRunning = label->isVisible() ? label->toolTip() : QString();
        });
      });
  EXPECT_EQ(shown.toStdString(), "Таблица чипов: /usr/share/brennik/chips.db (образец из установки)");
  EXPECT_TRUE(whileRunning.isEmpty()) << "the step in progress has the line to itself";
  EXPECT_EQ(after, shown);
}

// Clicks "Завершить" whenever the failure dialog is up.
void endAtFailureDialog() {
  // Polls every millisecond until the failure dialog is the active modal widget, then clicks its
  // "Завершить" button once.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->objectName() == "FormCriticalError") {
    modal->findChild<QPushButton*>("CloseB")->click();
    return;
  }
  QTimer::singleShot(1, endAtFailureDialog);
}

// The whole run with the real dialogs: the identify answer never comes and
// the user clicks "Завершить". Returns the code the run ends with.
int runUntilEnded() {
  DialogInteraction dialogs;
  // The stall leaves the identify answer unanswered, so the real failure dialog comes up.
  const programmer_emu::FaultPlan stall{1, {{programmer_emu::FaultKind::Stall, 2, 0}}};
  return runWindow([&] { return emulatedDevices(stall); }, dialogs, [&](MainWindow& window) {
    // The real dialogs need the window as their parent, and it exists only inside this callback.
    dialogs.setWindow(&window);
    QTimer::singleShot(0, &window, [&window] {
      window.findChild<QPushButton*>("GetIdent")->click();
      endAtFailureDialog();
    });
  });
}

TEST(StartupDeathTest, EndInTheFailureDialogEndsTheProcess) {
  // The run goes in a child process because the button ends the process; std::_Exit turns a normal
  // return into the same exit code without running the test framework's teardown.
  EXPECT_EXIT(std::_Exit(runUntilEnded()), ::testing::ExitedWithCode(exit_code::UserEnded), "");
}

}  // namespace
}  // namespace brennik::gui
