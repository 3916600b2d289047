// The window in English (ctest brennik_gui_in_english): its main paths against
// the emulator with the real dialogs, and after each every text on screen is
// checked for Russian left over (the window's, the core's log lines and
// messages, the hex view's captions) and every button for a caption that does
// not fit.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include "brennik/core/localized.h"
#include "brennik/gui/dialog_interaction.h"
#include "brennik/gui/programmer_choice_dialog.h"
#include "brennik/gui/progress_text.h"
#include "brennik/gui/window_texts.h"
#include "shown_texts.h"
#include "window_fixture.h"

namespace brennik::gui::testing {
namespace {

using programmer_emu::Fault;
using programmer_emu::FaultKind;
using programmer_emu::FaultPlan;

#define SKIP_UNLESS_ENGLISH() \
  if (textLanguage() != "en") GTEST_SKIP() << "runs with BRENNIK_TESTS_IN=en (ctest brennik_gui_in_english)"

// Every window open now.
QList<Shown> shownOnScreen() {
  QList<Shown> out;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->isVisible()) out += shownTexts(top);
  }
  return out;
}

void expectEnglish(const QList<Shown>& shown, const char* after) {
  SCOPED_TRACE(after);
  for (const Shown& s : shown) {
    EXPECT_FALSE(hasCyrillic(s.text)) << "a text left in Russian: " << s.where.toStdString() << ": "
                                      << s.text.toStdString();
  }
  EXPECT_FALSE(shown.isEmpty()) << "nothing collected";
}

// No caption cut: every visible button of `top` has room for its caption
// (and a check box's for its box too). The main window's controls keep their
// fixed places, so their room is measured rather than their size hints.
void expectButtonsFit(QWidget* top) {
  SCOPED_TRACE(top->metaObject()->className());
  for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
    if (!b->isVisibleTo(top) || b->text().isEmpty()) continue;
    QStyle* style = b->style();
    int needed = b->fontMetrics().horizontalAdvance(WindowDriver::shownText(b->text()));
    if (qobject_cast<QCheckBox*>(b) != nullptr) {
      needed += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
                style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b);
    } else if (qobject_cast<QPushButton*>(b) != nullptr) {
      needed += 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
    }
    EXPECT_LE(needed, b->width()) << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\"";
    EXPECT_LE(b->fontMetrics().height(), b->height()) << b->objectName().toStdString();
  }
}

// Answers the modal dialogs in turn as they come up, from their own event
// loops, after taking down what each shows.
class Modals {
 public:
  using Answer = std::function<void(QWidget&)>;
  Modals() {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
  }
  void then(Answer answer) {
    answers_.push_back(std::move(answer));
    timer_.start();
  }
  bool allAnswered() const { return answers_.empty(); }

  QList<Shown> seen;
  QList<QWidget*> dialogsSeen;

 private:
  void poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible() || (modal == answered_ && answered_->isVisible())) return;
    if (answers_.empty()) {
      ADD_FAILURE() << "unexpected dialog: " << modal->windowTitle().toStdString();
      modal->close();
      return;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    answered_ = modal;
    seen += shownTexts(modal);
    expectButtonsFit(modal);
    answer(*modal);
  }

  QTimer timer_;
  std::deque<Answer> answers_;
  QPointer<QWidget> answered_;
};

Modals::Answer clickButton(const char* name) {
  return [name](QWidget& dialog) { dialog.findChild<QAbstractButton*>(name)->click(); };
}
Modals::Answer clickStandard(QMessageBox::StandardButton button) {
  return [button](QWidget& dialog) { dynamic_cast<QMessageBox&>(dialog).button(button)->click(); };
}
Modals::Answer chooseFile(const std::string& path) {
  return [path](QWidget& modal) {
    auto& dialog = dynamic_cast<QFileDialog&>(modal);
    // As if picked: the dialog may have the last file chosen selected.
    dialog.selectFile(QString::fromStdString(path));
    const auto which = dialog.acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open;
    dialog.findChild<QDialogButtonBox*>("buttonBox")->button(which)->click();
  };
}

// The window with the real dialogs.
class WindowInEnglishTest : public ::testing::Test, public WindowDriver {
 protected:
  WindowInEnglishTest() : table(testTable()), programmer(clock) {
    programmer.model().insertChip({.size = 8192, .firstId = 0x97, .secondId = 0x02});
    window = std::make_unique<MainWindow>(programmer, table, clock, dialogs);
    dialogs.setWindow(window.get());
    driven = window.get();
    window->show();
  }
  ~WindowInEnglishTest() override {
    if (window->operationRunning()) waitForOperation();
  }

  std::string file(const char* name, const std::vector<std::uint8_t>& bytes) { return writeBytes(dir / name, bytes); }
  // What is on screen now and in the dialogs answered, in English; the
  // main window's buttons hold their captions.
  void expectAllEnglish(const char* after) {
    expectEnglish(shownOnScreen() + modals.seen, after);
    expectButtonsFit(window.get());
    EXPECT_TRUE(modals.allAnswered()) << after;
    modals.seen.clear();
  }

  programmer_emu::ManualClock clock;
  MemoryChipTable table;
  programmer_emu::EmulatedProgrammer programmer;
  DialogInteraction dialogs;
  Modals modals;
  testsupport::TempDir dir;
  std::unique_ptr<MainWindow> window;
};

TEST_F(WindowInEnglishTest, OpensInEnglish) {
  SKIP_UNLESS_ENGLISH();
  EXPECT_EQ(window->windowTitle(), QStringLiteral("USB FLASH EPROM EEPROM programmer. Brennik for Linux"));
  EXPECT_EQ(shownText(button("GetIdent")->text()), QStringLiteral("Identify chip"));
  expectAllEnglish("opening");
  // Each control's Alt+letter is its own.
  QSet<QChar> mnemonics;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    const qsizetype at = b->text().indexOf('&');
    if (at < 0 || at + 1 >= b->text().size()) continue;
    const QChar letter = b->text().at(at + 1).toLower();
    EXPECT_FALSE(mnemonics.contains(letter)) << b->text().toStdString();
    mnemonics.insert(letter);
  }
}

TEST_F(WindowInEnglishTest, IdentifyReadEraseWriteInEnglish) {
  SKIP_UNLESS_ENGLISH();
  run("GetIdent");
  expectAllEnglish("identify");

  run("Read");
  expectAllEnglish("read without saving");

  checkBox("CheckBoxNotWrite")->setChecked(false);
  const std::string saved = (dir / "chip.bin").string();
  modals.then(chooseFile(saved));
  run("Read");
  EXPECT_TRUE(std::filesystem::exists(saved));
  expectAllEnglish("read into a file");

  run("EreaseChip");
  expectAllEnglish("erase");

  std::vector<std::uint8_t> image(8192);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 5);
  modals.then(chooseFile(file("image.bin", image)));
  run("WriteChipButton");
  EXPECT_EQ(programmer.model().chipContents(), image);
  expectAllEnglish("write");

  // A file smaller than the chip: the core's question, with Qt's English buttons.
  modals.then(chooseFile(file("small.bin", std::vector<std::uint8_t>(4096, 0x11))));
  modals.then(clickStandard(QMessageBox::Cancel));
  run("WriteChipButton");
  expectAllEnglish("write of a smaller file, given up");
}

TEST_F(WindowInEnglishTest, VerifyWithAMismatchAndTheReportInEnglish) {
  SKIP_UNLESS_ENGLISH();
  std::vector<std::uint8_t> bytes(8192, 0xFF);
  bytes[0x42] = 0x00;
  modals.then(chooseFile(file("other.bin", bytes)));
  run("VerifyChipButton");
  expectAllEnglish("verify with a mismatch");
  EXPECT_TRUE(child<QLabel>("ChecksumLabel")->text().startsWith(QStringLiteral("Differences 1: 00042–00042; sum ")))
      << child<QLabel>("ChecksumLabel")->text().toStdString();

  child<QPushButton>("ReportButton")->click();
  auto* report = child<QWidget>("ReportDialog");
  ASSERT_TRUE(report->isVisible());
  const QString text = report->findChild<QPlainTextEdit*>("ReportText")->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("Chip: TEST2764 (9702), 8192 bytes"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("  00042: file 00, chip FF"))) << text.toStdString();
  expectAllEnglish("the report");
  expectButtonsFit(report);
}

TEST_F(WindowInEnglishTest, FailureDialogAndFatalBoxInEnglish) {
  SKIP_UNLESS_ENGLISH();
  // The identify answer comes late: the failure dialog, then waiting once more.
  programmer.model().setFaults(FaultPlan{1, {Fault{FaultKind::Stall, 2, 30000}}});
  modals.then([](QWidget& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Critical error"));
    clickButton("WaitB")(dialog);
  });
  run("GetIdent");
  expectAllEnglish("the failure dialog");

  // The table cannot be opened: the core's reason, then the window's closing words.
  table.setOpenFails(true);
  QString fatal;
  modals.then([&](QWidget& box) {
    fatal = dynamic_cast<QMessageBox&>(box).text();
    dynamic_cast<QMessageBox&>(box).button(QMessageBox::Ok)->click();
  });
  run("GetIdent");
  // The core's closing words, the same as the window's at start-up.
  EXPECT_TRUE(fatal.endsWith(QStringLiteral("The program will now close."))) << fatal.toStdString();
  expectAllEnglish("the fatal box");
}

TEST_F(WindowInEnglishTest, StopQuestionInEnglish) {
  SKIP_UNLESS_ENGLISH();
  // A read into a file that waits at its first data block; closing the window
  // then asks whether to stop.
  programmer.model().setFaults(FaultPlan{1, {Fault{FaultKind::Stall, 5, 0}}});
  checkBox("CheckBoxNotWrite")->setChecked(false);
  modals.then(chooseFile((dir / "stopped.bin").string()));
  QString question;
  QList<Shown> whileStopping;
  modals.then([&](QWidget& failure) {
    modals.then([&](QWidget& box) {
      question = dynamic_cast<QMessageBox&>(box).text();
      clickStandard(QMessageBox::Yes)(box);
    });
    EXPECT_FALSE(window->close());
    whileStopping = shownOnScreen();
    clickButton("WaitB")(failure);
  });
  run("Read");
  EXPECT_EQ(question, QStringLiteral("An operation on the chip is running. Stop it and close the window?"));
  EXPECT_TRUE(modals.allAnswered());
  expectEnglish(whileStopping + modals.seen, "the stop question");
  EXPECT_FALSE(std::filesystem::exists(dir / "stopped.bin"));
}

TEST_F(WindowInEnglishTest, AnUnknownChipInEnglish) {
  SKIP_UNLESS_ENGLISH();
  programmer.model().insertChip({.size = 8192, .firstId = 0x12, .secondId = 0x34});
  modals.then([](QWidget& dialog) {
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  });
  run("GetIdent");
  expectAllEnglish("an unknown chip");
}

TEST(ProgressTextInEnglishTest, BytesRateAndTimeLeft) {
  SKIP_UNLESS_ENGLISH();
  const QString step = QStringLiteral("Reading");
  EXPECT_EQ(progressText(step, 0, 65536, 0), QStringLiteral("Reading: 0 of 64 KB"));
  EXPECT_EQ(progressText(step, 16384, 65536, 1000), QStringLiteral("Reading: 16 of 64 KB, 16 KB/s, 3 s left"));
  EXPECT_EQ(progressText(step, 65536, 65536, 500), QStringLiteral("Reading: 64 of 64 KB, 128 KB/s"));
}

// The dialogs before the window: the programmer missing, several to choose from.
TEST(StartDialogsInEnglishTest, MissingProgrammerAndTheChoiceInEnglish) {
  SKIP_UNLESS_ENGLISH();
  DialogInteraction dialogs;
  Modals modals;
  modals.then(clickButton("RetryButton"));
  EXPECT_EQ(dialogs.fatalOrRetry(localized("Не удалось получить доступ к устройству!"), "why", false),
            StartAnswer::Retry);
  modals.then([](QWidget& dialog) { dialog.close(); });
  EXPECT_EQ(askForProgrammer({{"1-1", "Zentravik", "A100"}, {"1-2", "Zentravik", ""}}), std::nullopt);
  expectEnglish(modals.seen, "the start dialogs");
  const auto shows = [&](const QString& text) {
    return std::any_of(modals.seen.begin(), modals.seen.end(), [&](const Shown& s) { return s.text == text; });
  };
  EXPECT_TRUE(shows(QStringLiteral("Retry")));
  EXPECT_TRUE(shows(QStringLiteral("1-1 — Zentravik, serial number A100")));
}

}  // namespace
}  // namespace brennik::gui::testing
