// The window from the keyboard and the desktop: a mnemonic on every button
// and box, the tab order as laid out, Escape closing each dialog, the hex
// view's keys, files dropped on "Записать" and "Проверить", and the folders
// the file dialogs remember.
#include <fstream>
#include <set>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "brennik/gui/chip_choice_dialog.h"
#include "brennik/gui/chip_record_dialog.h"
#include "brennik/gui/dialog_interaction.h"
#include "brennik/gui/failure_dialog.h"
#include "brennik/gui/hex_view/hex_view_window.h"
#include "brennik/gui/report_dialog.h"
#include "window_fixture.h"

namespace brennik::gui::testing {
namespace {

// Runs `act` on the modal dialog as soon as it is up.
void whenModal(std::function<void(QWidget&)> act) {
  // The timer fires only once the event loop runs, so a caller schedules this before the call that
  // opens and blocks on the dialog; the dialog's own loop then delivers it. If no modal widget is
  // active yet, the check is put off by another one-millisecond timer.
  QTimer::singleShot(1, [act = std::move(act)] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      act(*modal);
    } else {
      // Each retry copies `act` into a new request, because the moved-from capture belongs to the
      // timer that is ending.
      whenModal(act);
    }
  });
}

// Adds a drop helper that sends the drag events straight to a widget, with no real mouse or drag
// session.
class WindowReachTest : public WindowTest {
 protected:
  // Drags `files` over `target` and drops them; true when the drop was taken.
  bool drop(QWidget* target, const QStringList& files) {
    // The events borrow this data by pointer, so it must outlive both sends; here it lives until
    // the function returns.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& f : files) urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    const QPointF at = target->rect().center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // A refused enter event ends the drag with no drop, as a real drag would, so a refused drop
    // returns false before any drop event is sent.
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
  }
};

TEST_F(WindowReachTest, EveryButtonAndBoxHasItsOwnMnemonic) {
  std::set<QChar> keys;
  const auto controls = window->findChildren<QAbstractButton*>();
  // The guard stops the loop from passing on an empty or shrunken list of buttons and boxes.
  ASSERT_GE(controls.size(), 13);
  for (QAbstractButton* control : controls) {
    if (control->window() != window.get()) continue;  // the buttons of its dialogs
    const QString text = control->text();
    SCOPED_TRACE(text.toStdString());
    // The first '&' marks the mnemonic and the letter after it is the key. The letter is
    // lowercased so "О" and "о" count as one key.
    const qsizetype amp = text.indexOf('&');
    ASSERT_GE(amp, 0);
    ASSERT_LT(amp + 1, text.size());
    // `insert(...).second` is false when the letter is already in the set, which means two
    // controls share one key.
    EXPECT_TRUE(keys.insert(text[amp + 1].toLower()).second) << "taken twice";
  }
  // Alt and the letter presses the button: "&Определить чип".
  QSignalSpy finished(window.get(), &MainWindow::operationFinished);
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // For a Cyrillic letter, the Qt::Key value used is its Unicode code point, so Alt+О is sent to
  // the window to press "&Определить чип".
  const auto key = static_cast<Qt::Key>(QString::fromUtf8("О").front().unicode());
  QTest::sendKeyEvent(QTest::Press, window.get(), key, QString::fromUtf8("о"), Qt::AltModifier);
  QTest::sendKeyEvent(QTest::Release, window.get(), key, QString::fromUtf8("о"), Qt::AltModifier);
  // The identification runs asynchronously, so the test waits up to 30 s for operationFinished
  // before reading the log.
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_TRUE(logLines().contains(QString::fromUtf8("+++ Начало определения чипа.")));
}

TEST_F(WindowReachTest, TabFollowsTheLayout) {
  const char* order[] = {"CheckBoxNotWrite", "Read",           "CheckBoxClear", "CheckBoxNotErase", "WriteChipButton",
                         "VerifyChipButton", "GetIdent",       "ChipTableButton", "EreaseChip",     "StopButton",
                         "Memo1"};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    QWidget* from = child<QWidget>(order[i - 1]);
    QWidget* next = from->nextInFocusChain();
    // Skip what takes no focus by tab (the frames, the scroll bars of the log).
    while (next != nullptr && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->objectName().toStdString(), order[i]) << "after " << order[i - 1];
  }
}

TEST_F(WindowReachTest, EscapeClosesEachDialog) {
  std::vector<std::unique_ptr<QDialog>> opened;
  opened.push_back(std::make_unique<ReportDialog>(window.get()));
  opened.push_back(std::make_unique<ChipRecordDialog>(
      chip_table::ChipRecord{}, [](const chip_table::ChipRecord&) { return TableChangeOutcome(); }, window.get()));
  // HexViewWindow goes into the same list as the dialogs, so Escape must close it too.
  opened.push_back(std::make_unique<HexViewWindow>("test", std::vector<std::uint8_t>(64, 0xFF), std::nullopt, window.get()));
  for (auto& dialog : opened) {
    SCOPED_TRACE(dialog->objectName().toStdString());
    dialog->show();
    // From inside a field as well: the key reaches the dialog.
    if (auto* field = dialog->findChild<QLineEdit*>()) field->setFocus();
    // The key goes to whatever has focus, often the line edit focused just above, so the check
    // covers Escape reaching the dialog from inside a field.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
  }
  // The modal ones: the chip choice gives nothing, the failure dialog waits again.
  whenModal([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
  EXPECT_EQ(ChooseChipRecord(window.get(), {{"1F5D", "AT29C512", "512K"}}), std::nullopt);
  FailureDialog failure(window.get());
  whenModal([](QWidget& modal) { QTest::keyClick(&modal, Qt::Key_Escape); });
  EXPECT_EQ(failure.ask("a", "b"), FailureChoice::WaitAgain);
}

// The chip is all 0xFF and the file differs only at 0x10 and 0x800. F3 goes to 0x10, then 0x800,
// and Shift+F3 goes back to 0x10.
TEST_F(WindowReachTest, TheHexViewTakesFindGoToAndTheDifferenceKeys) {
  std::vector<std::uint8_t> chip(4096, 0xFF);
  auto file = chip;
  file[0x10] = 0;
  file[0x800] = 0;
  HexViewWindow view("test", chip, file);
  view.show();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  view.view()->setFocus();
  // QKeySequence::Find is the platform's find key, Ctrl+F on most desktops. It must move focus to
  // the search field, and Ctrl+G must then move it to the address field.
  QTest::keySequence(&view, QKeySequence::Find);
  EXPECT_EQ(QApplication::focusWidget(), view.findChild<QLineEdit*>("search"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), view.findChild<QLineEdit*>("address"));
  QTest::keyClick(&view, Qt::Key_F3);
  EXPECT_EQ(view.currentOffset(), 0x10u);
  QTest::keyClick(&view, Qt::Key_F3);
  EXPECT_EQ(view.currentOffset(), 0x800u);
  QTest::keyClick(&view, Qt::Key_F3, Qt::ShiftModifier);
  EXPECT_EQ(view.currentOffset(), 0x10u);
}

TEST_F(WindowReachTest, AFileDroppedOnVerifyOrWriteStartsItWithTheSameChecks) {
  std::vector<std::uint8_t> bytes(8192);
  // Each byte is i*3 cut to eight bits: i=100 gives 300, stored as 44. This keeps neighbouring
  // bytes distinct across the 8 KiB.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 3);
  programmer.model().loadChip(0, bytes);
  const std::string same = writeBytes(dir / "same.bin", bytes);
  const std::string small = writeBytes(dir / "small.bin", std::vector<std::uint8_t>(100, 0));

  // Two files, or a press while one runs, are not taken.
  EXPECT_FALSE(drop(button("VerifyChipButton"), {QString::fromStdString(same), QString::fromStdString(small)}));
  // Refusing the two-file drop must not start an operation.
  EXPECT_FALSE(window->operationRunning());

  QSignalSpy finished(window.get(), &MainWindow::operationFinished);
  ASSERT_TRUE(drop(button("VerifyChipButton"), {QString::fromStdString(same)}));
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_TRUE(logLines().contains(QString::fromUtf8("  Чип совпадает с файлом.")));
  // The dropped path stands in for the open-file answer, so the dialog interaction records no
  // question.
  EXPECT_TRUE(dialogs.asked.empty()) << "the dropped file answers the open dialog";

  // The wrong size is asked about as if chosen in the dialog; Cancel gives up.
  dialogs.confirmAnswers = {false};
  ASSERT_TRUE(drop(button("WriteChipButton"), {QString::fromStdString(small)}));
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"confirm: Размер файла меньше размера чипа!"});
  EXPECT_TRUE(logLines().contains(QString::fromUtf8("  Операция записи отменена пользователем!")));
  EXPECT_EQ(programmer.model().chipContents(), bytes);
}

// Save and open dialogs each remember their own last folder: after an open in "images", the next
// save still starts in "saves", and the next open starts in "images".
TEST(FileDialogMemoryTest, EachDialogOpensWhereItWasLastUsed) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir / "saves");
  std::filesystem::create_directory(dir / "images");
  const std::string image = writeBytes(dir / "images" / "chip.bin", {1, 2, 3});
  // Remembered folders live in QSettings, so the settings are cleared before and after the test to
  // keep other runs from leaking in.
  QSettings().clear();
  DialogInteraction dialogs;
  // The modal callback copies the two output pointers, records where the dialog opened and what it
  // preselected, types `path` and clicks Save or Open. The outer call returns what the dialog
  // interaction made of that choice.
  const auto choose = [&](bool save, const std::string& path, QString* openedIn, QStringList* selected) {
    whenModal([=](QWidget& modal) {
      auto& dialog = dynamic_cast<QFileDialog&>(modal);
      *openedIn = dialog.directory().absolutePath();
      *selected = dialog.selectedFiles();
      dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(path));
      dialog.findChild<QDialogButtonBox*>("buttonBox")
          ->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open)
          ->click();
    });
    return save ? dialogs.chooseSaveFile() : dialogs.chooseOpenFile();
  };
  QString openedIn;
  QStringList selected;
  ASSERT_TRUE(choose(true, (dir / "saves" / "a.bin").string(), &openedIn, &selected));
  ASSERT_TRUE(choose(false, image, &openedIn, &selected));
  // This save follows an open in "images", so opening in "saves" shows the open did not change the
  // save dialog's folder.
  ASSERT_TRUE(choose(true, (dir / "saves" / "b.bin").string(), &openedIn, &selected));
  EXPECT_EQ(openedIn.toStdString(), (dir / "saves").string());
  ASSERT_TRUE(choose(false, image, &openedIn, &selected));
  EXPECT_EQ(openedIn.toStdString(), (dir / "images").string());
  // The last file opened is offered again.
  EXPECT_EQ(selected, QStringList{QString::fromStdString(image)});
  QSettings().clear();
}

}  // namespace
}  // namespace brennik::gui::testing
