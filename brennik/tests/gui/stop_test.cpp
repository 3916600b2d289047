// Stopping an operation from the window: the "Стоп" button, a close while an
// operation runs, and a signal; each unwinds the operation with its log
// bracket closed, no file of a read left, and the programmer ready again.
#include <filesystem>
#include <functional>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include "brennik/core/exit_codes.h"
#include "window_fixture.h"

namespace brennik::gui::testing {
namespace {

using programmer_emu::Fault;
using programmer_emu::FaultKind;
using programmer_emu::FaultPlan;

// Answers the next message box with `button` as soon as it shows.
void answerMessageBox(QMessageBox::StandardButton button, QString* seen) {
  auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
  if (box == nullptr) {
    QTimer::singleShot(1, [button, seen] { answerMessageBox(button, seen); });
    return;
  }
  if (seen != nullptr) *seen = box->text();
  box->button(button)->click();
}

class StopTest : public WindowTest {
 protected:
  QToolButton* stopButton() { return child<QToolButton>("StopButton"); }
  QStringList tail(int n) {
    const QStringList all = logLines();
    return all.mid(all.size() - n);
  }
  // A read into `name` that waits at its first data block until the user acts.
  void stallTheFirstDataBlock() {
    // Transfers: identify command and answer, burst read command and answer, then the block.
    programmer.model().setFaults(FaultPlan{1, {Fault{FaultKind::Stall, 5, 0}}});
    checkBox("CheckBoxNotWrite")->setChecked(false);
    dialogs.saveNames = {name};
  }
  void expectReadyAgain() {
    run("GetIdent");
    EXPECT_EQ(tail(2), lines({"  TEST2764. Объем: 8192 байт(а).", "--- Окончание определения чипа."}));
  }

  const std::string name = (dir / "chip.bin").string();
};

TEST_F(StopTest, TheStopButtonIsUsableOnlyWhileAnOperationRunsAndStopsIt) {
  EXPECT_TRUE(stopButton()->isVisible());
  EXPECT_EQ(shownText(stopButton()->text()), QString::fromUtf8("Стоп"));
  EXPECT_FALSE(stopButton()->isEnabled());
  stallTheFirstDataBlock();
  bool enabledDuring = false;
  dialogs.failureAnswers = {FailureChoice::WaitAgain};
  dialogs.onQuestion = [&](const std::string& kind) {
    if (kind != "failure") return;
    enabledDuring = stopButton()->isEnabled();
    stopButton()->click();
  };
  run("Read");
  EXPECT_TRUE(enabledDuring);
  EXPECT_FALSE(stopButton()->isEnabled());
  EXPECT_EQ(tail(2), lines({"  Операция остановлена пользователем.", "--- Окончание чтения чипа."}));
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_TRUE(controlsEnabled());
  dialogs.onQuestion = nullptr;
  expectReadyAgain();
}

TEST_F(StopTest, ClosingDuringAnOperationAsksAndStopsItOnYes) {
  stallTheFirstDataBlock();
  dialogs.failureAnswers = {FailureChoice::WaitAgain};
  QString question;
  bool closedAtOnce = true;
  dialogs.onQuestion = [&](const std::string& kind) {
    if (kind != "failure") return;
    answerMessageBox(QMessageBox::Yes, &question);
    closedAtOnce = window->close();
  };
  run("Read");
  EXPECT_EQ(question, QString::fromUtf8("Идёт операция с чипом. Остановить её и закрыть окно?"));
  EXPECT_FALSE(closedAtOnce);  // the window waits for the operation to unwind
  EXPECT_EQ(tail(2), lines({"  Операция остановлена пользователем.", "--- Окончание чтения чипа."}));
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(StopTest, ClosingDuringAnOperationKeepsItRunningOnNo) {
  checkBox("CheckBoxNotWrite")->setChecked(false);
  dialogs.saveNames = {name};
  bool closed = true;
  dialogs.onQuestion = [&](const std::string&) {
    answerMessageBox(QMessageBox::No, nullptr);
    closed = window->close();
  };
  run("Read");
  EXPECT_FALSE(closed);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(tail(1), lines({"--- Окончание чтения чипа."}));
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_TRUE(window->close());
}

TEST_F(StopTest, ASignalWithNothingRunningEndsTheRunAtOnce) {
  QSignalSpy ended(window.get(), &MainWindow::programEnded);
  window->endForSignal(exit_code::EndedBySignal(SIGTERM));
  ASSERT_EQ(ended.size(), 1);
  EXPECT_EQ(ended[0][0].toInt(), 143);
}

TEST_F(StopTest, ASignalStopsTheOperationThenEndsTheRunWithItsCode) {
  QSignalSpy ended(window.get(), &MainWindow::programEnded);
  stallTheFirstDataBlock();
  dialogs.failureAnswers = {FailureChoice::WaitAgain};
  dialogs.onQuestion = [&](const std::string& kind) {
    if (kind == "failure") window->endForSignal(exit_code::EndedBySignal(SIGHUP));
  };
  run("Read");
  ASSERT_EQ(ended.size(), 1);
  EXPECT_EQ(ended[0][0].toInt(), 129);
  EXPECT_EQ(tail(2), lines({"  Операция остановлена пользователем.", "--- Окончание чтения чипа."}));
  EXPECT_FALSE(std::filesystem::exists(name));
}

}  // namespace
}  // namespace brennik::gui::testing
