// The chip table in the window, on a real Paradox table file: the offer to
// add a chip the lookup did not find, its record dialog's checks, the
// identification that follows, and the chip table window's search and
// changes, each saved with the old table kept as .bak.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QTest>
#include <QPointer>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

#include "brennik/gui/chip_record_dialog.h"
#include "brennik/gui/chip_table_window.h"
#include "emulators/programmer/emulated_programmer.h"
#include "brennik/gui/main_window.h"
#include "brennik/platform/chip_table/chip_table_editor.h"
#include "brennik/platform/chip_table/paradox_chip_table.h"
#include "emulators/programmer/manual_clock.h"
#include "qt_printers.h"
#include "scripted_interaction.h"
#include "testsupport/temp_dir.h"

namespace brennik::gui::testing {
namespace {

class ChipTableWindowTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, not list order: dir before tablePath, tablePath before
  // table, clock before programmer. Reordering the fields would hand table an empty path and
  // programmer an unbuilt clock.
  ChipTableWindowTest()
      : tablePath((dir / "chips.db").string()), table(tablePath), programmer(clock) {
    std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, tablePath);
    // Ids 0x12 and 0xAB make the code "12AB" that the offer shows. 8192 bytes matches the size
    // "64K", listed as 8 KB in the dialog.
    programmer.model().insertChip({.size = 8192, .firstId = 0x12, .secondId = 0xAB});
    window = std::make_unique<MainWindow>(programmer, table, clock, dialogs);
    window->setChipTablePath(tablePath);
    window->show();
  }
  ~ChipTableWindowTest() override {
    // Waiting keeps the window from being destroyed while an identification is still running; a
    // timeout here is ignored.
    if (window->operationRunning()) waitForOperation();
  }

  void identify() {
    // The spy is made before the click, so an operation that finishes at once is not missed.
    QSignalSpy finished(window.get(), &MainWindow::operationFinished);
    window->findChild<QPushButton*>("GetIdent")->click();
    ASSERT_TRUE(finished.wait(30000));
  }
  void waitForOperation() {
    QSignalSpy finished(window.get(), &MainWindow::operationFinished);
    finished.wait(30000);
  }
  // The visible one of its kind, once the event loop has shown it.
  template <typename T>
  T* shown(const char* name, QObject* parent = nullptr) {
    // Polls up to 100 times, handling events for up to 10 ms each, so it gives up after about a
    // second and returns nullptr. Dialogs owned by the table window need that window as parent.
    for (int i = 0; i < 100; ++i) {
      for (T* found : (parent ? parent : window.get())->findChildren<T*>(name)) {
        if (found->isVisible()) return found;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return nullptr;
  }
  QString log() { return window->findChild<QPlainTextEdit*>("Memo1")->toPlainText(); }
  void fill(ChipRecordDialog* dialog, const char* name, const QString& text) {
    dialog->findChild<QLineEdit*>(name)->setText(text);
  }
  std::vector<chip_table::ChipRecord> onDisk() {
    // Reads the file afresh, read-only, so checks see what was saved rather than what the window
    // shows.
    return chip_table::ChipTableEditor(tablePath, chip_table::TableAccess::Read).records();
  }
  // brennik-cli changing the same table, as another program would while the window is open.
  int cli(const std::string& args) {
    // The program and table paths are single-quoted for the shell, and all output is discarded.
    const std::string command = "'" BRENNIK_CLI "' --chips '" + tablePath + "' " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // A command that did not exit normally, such as one killed by a signal, reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testsupport::TempDir dir;
  std::string tablePath;
  chip_table::ParadoxChipTable table;
  programmer_emu::ManualClock clock;
  programmer_emu::EmulatedProgrammer programmer;
  ScriptedInteraction dialogs;
  // Declared last so it is destroyed first, before the programmer, table, clock and interaction it
  // was built with.
  std::unique_ptr<MainWindow> window;
};

TEST_F(ChipTableWindowTest, AnUnknownChipIsOfferedForAddingAndIdentifiedOnceSaved) {
  identify();
  // Identification fails first, since the chip's code is not in the sample table.
  EXPECT_TRUE(log().contains(QString::fromUtf8("  Чип не определен!")));
  auto* offer = shown<QMessageBox>("AddChipOffer");
  ASSERT_NE(offer, nullptr);
  EXPECT_TRUE(offer->text().contains("12AB")) << offer->text().toStdString();
  offer->button(QMessageBox::Yes)->click();

  auto* dialog = shown<ChipRecordDialog>("ChipRecordDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QLineEdit*>("ChipCode")->text(), "12AB");
  auto* size = dialog->findChild<QComboBox*>("ChipSize");
  QStringList sizes;
  for (int i = 0; i < size->count(); ++i) sizes << size->itemText(i);
  // Each with the bytes it means; the record keeps the size text (below).
  EXPECT_EQ(sizes.join(", "), QString::fromUtf8("64K — 8 КБ, 128K — 16 КБ, 256K — 32 КБ, 512K — 64 КБ, 1M — 128 КБ, "
                                                "2M — 256 КБ, 4M — 512 КБ, 8M — 1 МБ"));

  // Checked as chips add checks: refused values keep the dialog open.
  fill(dialog, "ChipName", QString::fromUtf8("Мой чип"));
  // "x" is refused for tErase, and the problem label names that field.
  fill(dialog, "ChipTErase", "x");
  fill(dialog, "ChipTWrite", "2");
  // The hex form "$FF" is accepted and stored as decimal "255".
  fill(dialog, "ChipType", "$FF");
  dialog->accept();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->findChild<QLabel*>("ChipRecordProblem")->text().contains("tErase"));
  // A refused accept writes nothing, so no backup appears yet.
  EXPECT_FALSE(std::filesystem::exists(tablePath + ".bak"));

  fill(dialog, "ChipTErase", "0");
  // Saving starts a new identification, so the spy must exist before accept.
  QSignalSpy finished(window.get(), &MainWindow::operationFinished);
  dialog->accept();
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_TRUE(log().endsWith(QString::fromUtf8(
      "+++ Начало определения чипа.\n  Мой чип. Объем: 8192 байт(а).\n--- Окончание определения чипа.")))
      << log().toStdString();
  // The record keeps the bare size text "64K", not the "64K — 8 КБ" label shown in the combo box.
  EXPECT_EQ(onDisk().back(), (chip_table::ChipRecord{"12AB", "Мой чип", "64K", "0", "2", "255"}));
  EXPECT_TRUE(std::filesystem::exists(tablePath + ".bak"));
  QCoreApplication::processEvents();
  // With the chip now found, identification makes no second offer.
  EXPECT_EQ(shown<QMessageBox>("AddChipOffer"), nullptr);
}

TEST_F(ChipTableWindowTest, DecliningTheOfferChangesNothing) {
  const auto before = onDisk();
  identify();
  auto* offer = shown<QMessageBox>("AddChipOffer");
  ASSERT_NE(offer, nullptr);
  // Declining opens no dialog, leaves no operation running and leaves the file as it was.
  offer->button(QMessageBox::No)->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(shown<ChipRecordDialog>("ChipRecordDialog"), nullptr);
  EXPECT_FALSE(window->operationRunning());
  EXPECT_EQ(onDisk(), before);
}

// Codes of only 00 or FF: no chip answered, so there is no code to add.
TEST_F(ChipTableWindowTest, AnEmptySocketIsNotOfferedForAdding) {
  // An empty answer stands for a socket where no chip replied.
  programmer.model().setIdentifyAnswer({});
  identify();
  EXPECT_TRUE(log().endsWith(QString::fromUtf8(
      "  Коды 0000/FFFF: вероятно, в панели нет микросхемы или плохой контакт.\n--- Окончание определения чипа.")))
      << log().toStdString();
  QCoreApplication::processEvents();
  EXPECT_EQ(shown<QMessageBox>("AddChipOffer"), nullptr);
}

TEST_F(ChipTableWindowTest, TheTableWindowSearchesAddsEditsAndRemoves) {
  window->findChild<QToolButton*>("ChipTableButton")->click();
  auto* tableWindow = shown<ChipTableWindow>("ChipTableWindow");
  ASSERT_NE(tableWindow, nullptr);
  auto* view = tableWindow->findChild<QTableView*>("ChipTableView");
  // The sample table holds 33 records.
  EXPECT_EQ(view->model()->rowCount(), 33);

  // Lower-case "at29c5" matches, so the search ignores case; only 1F5D fits.
  tableWindow->findChild<QLineEdit*>("ChipSearch")->setText("at29c5");
  ASSERT_EQ(view->model()->rowCount(), 1);
  EXPECT_EQ(view->model()->index(0, 0).data().toString(), "1F5D");
  // The size column shows the combo label, not the stored "64K"-style text.
  EXPECT_EQ(view->model()->index(0, 2).data().toString(), QString::fromUtf8("512K — 64 КБ"));

  // Edit the one found: a name change is saved, the code stays.
  view->selectRow(0);
  tableWindow->findChild<QPushButton*>("ChipEdit")->click();
  auto* dialog = shown<ChipRecordDialog>("ChipRecordDialog", tableWindow);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->findChild<QComboBox*>("ChipSize")->currentText(), QString::fromUtf8("512K — 64 КБ"));
  fill(dialog, "ChipName", "AT29C512-90");
  dialog->accept();
  EXPECT_FALSE(dialog->isVisible());
  const auto edited = chip_table::ChipTableEditor(tablePath, chip_table::TableAccess::Read);
  // Looked up by code in a fresh read of the file, to prove the rename reached disk.
  EXPECT_EQ(edited.record(*edited.find("1F5D")).name, "AT29C512-90");
  EXPECT_EQ(view->model()->index(0, 1).data().toString(), "AT29C512-90");

  // A second code already in the table is refused in the dialog.
  tableWindow->findChild<QPushButton*>("ChipAdd")->click();
  dialog = shown<ChipRecordDialog>("ChipRecordDialog", tableWindow);
  ASSERT_NE(dialog, nullptr);
  // Code "0115" is already in the sample, so this add must be refused.
  for (const auto& [name, text] : {std::pair{"ChipCode", "0115"}, {"ChipName", "Copy"}, {"ChipTErase", "0"},
                                   {"ChipTWrite", "2"}, {"ChipType", "255"}}) {
    fill(dialog, name, text);
  }
  dialog->accept();
  EXPECT_TRUE(dialog->findChild<QLabel*>("ChipRecordProblem")->text().contains(QString::fromUtf8("уже есть в таблице")));
  fill(dialog, "ChipCode", "ABCD");
  dialog->accept();
  EXPECT_FALSE(dialog->isVisible());
  // A new record is appended at the end of the table.
  EXPECT_EQ(onDisk().back().code, "ABCD");

  tableWindow->findChild<QLineEdit*>("ChipSearch")->setText("abcd");
  ASSERT_EQ(view->model()->rowCount(), 1);
  view->selectRow(0);
  const auto beforeRemove = onDisk();
  tableWindow->findChild<QPushButton*>("ChipRemove")->click();
  EXPECT_EQ(view->model()->rowCount(), 0);
  // Removing brings the count from 34 back to 33. The .bak file holds the 34-record table as it
  // stood just before this save.
  EXPECT_EQ(onDisk().size(), 33u);
  EXPECT_EQ(chip_table::ChipTableEditor(tablePath + ".bak").records(), beforeRemove);
}

TEST_F(ChipTableWindowTest, ADamagedTableIsShownWithItsReasonAndLeftAlone) {
  // Cutting the file to 3000 bytes damages it. The checks below confirm the window neither
  // rewrites it nor makes a backup.
  std::filesystem::resize_file(tablePath, 3000);
  const auto size = std::filesystem::file_size(tablePath);
  window->findChild<QToolButton*>("ChipTableButton")->click();
  auto* tableWindow = shown<ChipTableWindow>("ChipTableWindow");
  ASSERT_NE(tableWindow, nullptr);
  EXPECT_TRUE(tableWindow->findChild<QLabel*>("ChipTableStatus")->text().contains("chips.db"));
  EXPECT_FALSE(tableWindow->findChild<QPushButton*>("ChipAdd")->isEnabled());
  EXPECT_FALSE(tableWindow->findChild<QPushButton*>("ChipRemove")->isEnabled());
  EXPECT_EQ(std::filesystem::file_size(tablePath), size);
  EXPECT_FALSE(std::filesystem::exists(tablePath + ".bak"));
}

TEST_F(ChipTableWindowTest, ChangesTheCommandLineMakesMeanwhileAreKept) {
  using namespace std::chrono_literals;
  window->findChild<QToolButton*>("ChipTableButton")->click();
  auto* tableWindow = shown<ChipTableWindow>("ChipTableWindow");
  ASSERT_NE(tableWindow, nullptr);
  auto* view = tableWindow->findChild<QTableView*>("ChipTableView");
  ASSERT_EQ(view->model()->rowCount(), 33);

  // The window still shows the table before this change when it edits a record.
  ASSERT_EQ(cli("chips add AAAA 'From the command line' 64K 0 2 255"), 0);
  tableWindow->findChild<QLineEdit*>("ChipSearch")->setText("at29c5");
  view->selectRow(0);
  tableWindow->findChild<QPushButton*>("ChipEdit")->click();
  auto* dialog = shown<ChipRecordDialog>("ChipRecordDialog", tableWindow);
  ASSERT_NE(dialog, nullptr);
  fill(dialog, "ChipName", "AT29C512-90");
  dialog->accept();
  EXPECT_FALSE(dialog->isVisible());
  auto disk = onDisk();
  // 33 + AAAA = 34: the edit was applied to the current file, keeping AAAA last and exactly one
  // renamed record.
  ASSERT_EQ(disk.size(), 34u);
  EXPECT_EQ(disk.back().code, "AAAA");
  EXPECT_EQ(std::count_if(disk.begin(), disk.end(), [](const auto& r) { return r.name == "AT29C512-90"; }), 1);

  // The command line removes the first record; the window, still showing
  // it, removes the second: the one it showed goes, and only that one.
  tableWindow->findChild<QLineEdit*>("ChipSearch")->clear();
  const std::string first = disk[0].code;
  const std::string second = disk[1].code;
  ASSERT_EQ(cli("chips remove " + first), 0);
  // The window still lists the removed first record at row 0, so row 1 is the second record.
  ASSERT_EQ(view->model()->index(1, 0).data().toString().toStdString(), second);
  view->selectRow(1);
  tableWindow->findChild<QPushButton*>("ChipRemove")->click();
  disk = onDisk();
  // 34 − the command line's removal − the window's removal = 32.
  ASSERT_EQ(disk.size(), 32u);
  for (const auto& r : disk) EXPECT_TRUE(r.code != first && r.code != second) << r.code;

  // While another program holds the table, a change waits, then is refused
  // in the dialog, which keeps what was typed.
  tableWindow->setLockWait(0ms);
  tableWindow->findChild<QPushButton*>("ChipAdd")->click();
  dialog = shown<ChipRecordDialog>("ChipRecordDialog", tableWindow);
  ASSERT_NE(dialog, nullptr);
  for (const auto& [name, text] : {std::pair{"ChipCode", "ABCD"}, {"ChipName", "Later"}, {"ChipTErase", "0"},
                                   {"ChipTWrite", "2"}, {"ChipType", "255"}}) {
    fill(dialog, name, text);
  }
  {
    // The lock is held only within this block; after it ends, the same accept succeeds with the
    // values still typed.
    const chip_table::TableLock busy(tablePath, 0ms);
    dialog->accept();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->findChild<QLabel*>("ChipRecordProblem")->text().contains(
        QString::fromUtf8("всё ещё изменяет другая программа")));
    EXPECT_EQ(onDisk(), disk);
  }
  dialog->accept();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_EQ(onDisk().back().code, "ABCD");
}

TEST_F(ChipTableWindowTest, AChipAddedToTheInstalledSampleGoesToTheUsersOwnTable) {
  // The fixture's table stands for the installed sample here.
  chip_table::TableTarget target(tablePath);
  // Marked as the installed sample, so saves must go to userTable instead, leaving the sample
  // unchanged and with no .bak.
  target.installedSample = true;
  target.userTable = (dir / "data" / "brennik" / "chips.db").string();
  chip_table::TargetChipTable lookups(target);
  // The fixture's window is replaced by one that looks chips up through this target.
  window = std::make_unique<MainWindow>(programmer, lookups, clock, dialogs);
  window->setChipTablePath(target);
  window->show();
  const auto sample = onDisk();

  identify();
  auto* offer = shown<QMessageBox>("AddChipOffer");
  ASSERT_NE(offer, nullptr);
  offer->button(QMessageBox::Yes)->click();
  auto* dialog = shown<ChipRecordDialog>("ChipRecordDialog");
  ASSERT_NE(dialog, nullptr);
  fill(dialog, "ChipName", QString::fromUtf8("Мой чип"));
  for (const auto& [name, text] : {std::pair{"ChipTErase", "0"}, {"ChipTWrite", "2"}, {"ChipType", "255"}}) {
    fill(dialog, name, text);
  }
  QSignalSpy finished(window.get(), &MainWindow::operationFinished);
  dialog->accept();
  ASSERT_TRUE(finished.wait(30000));
  // The log mentions making the user's copy exactly once.
  EXPECT_EQ(log().count(QString::fromUtf8("сделанную его копией")), 1) << log().toStdString();
  EXPECT_TRUE(log().contains(QString::fromUtf8("  Мой чип. Объем: 8192 байт(а).")));
  EXPECT_EQ(onDisk(), sample);
  EXPECT_FALSE(std::filesystem::exists(tablePath + ".bak"));
  EXPECT_EQ(chip_table::ChipTableEditor(target.userTable, chip_table::TableAccess::Read).records().back().code, "12AB");
  // The fixture's window again: this one reads a table that goes with the test.
  window = std::make_unique<MainWindow>(programmer, table, clock, dialogs);
}

TEST_F(ChipTableWindowTest, WhileAnotherProgramHoldsTheTableTheWindowStaysPaintedAndSaysWhatItWaitsFor) {
  window->findChild<QToolButton*>("ChipTableButton")->click();
  auto* tableWindow = shown<ChipTableWindow>("ChipTableWindow");
  ASSERT_NE(tableWindow, nullptr);
  auto* view = tableWindow->findChild<QTableView*>("ChipTableView");
  auto* status = tableWindow->findChild<QLabel*>("ChipTableStatus");
  const std::string removed = onDisk().front().code;
  tableWindow->findChild<QPushButton*>("ChipAdd")->click();
  auto* dialog = shown<ChipRecordDialog>("ChipRecordDialog", tableWindow);
  ASSERT_NE(dialog, nullptr);
  auto* problem = dialog->findChild<QLabel*>("ChipRecordProblem");
  for (const auto& [name, text] : {std::pair{"ChipCode", "ABCD"}, {"ChipName", "Later"}, {"ChipTErase", "x"},
                                   {"ChipTWrite", "2"}, {"ChipType", "255"}}) {
    fill(dialog, name, text);
  }
  const auto waitingText = QString::fromUtf8("сейчас изменяет другая программа");
  // Holds the lock until reset. The lock wait is left at its default here, so the save waits
  // rather than failing.
  std::optional<chip_table::TableLock> busy(std::in_place, tablePath, std::chrono::milliseconds(0));
  // A field's own fault is named at once, held table or not.
  dialog->accept();
  EXPECT_TRUE(problem->text().contains("tErase")) << problem->text().toStdString();

  // The save waits off the press: accept() returns at once, the dialog says
  // for what, and the event loop keeps running (the window is painted).
  fill(dialog, "ChipTErase", "0");
  dialog->accept();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(problem->text().contains(waitingText)) << problem->text().toStdString();
  EXPECT_TRUE(problem->text().contains(QString::fromStdString(busy->path()))) << problem->text().toStdString();
  // The OK button is disabled while waiting, so a second press cannot queue another save.
  EXPECT_FALSE(dialog->findChild<QDialogButtonBox*>("ChipRecordButtons")->button(QDialogButtonBox::Ok)->isEnabled());
  // A removal from the table window waits the same way, in its status line.
  view->selectRow(0);
  tableWindow->findChild<QPushButton*>("ChipRemove")->click();
  EXPECT_TRUE(status->text().contains(waitingText)) << status->text().toStdString();
  bool painted = false;
  // The zero-delay timer fires only if the event loop is turning, so painted shows nothing blocks
  // it.
  QTimer::singleShot(0, [&painted] { painted = true; });
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_TRUE(painted);
  // Neither change is written while the lock is held.
  EXPECT_EQ(onDisk().size(), 33u);

  // The other program ends: both changes are made.
  // The dialog deletes itself once closed.
  const QPointer<ChipRecordDialog> open(dialog);
  // Releasing the lock lets both waiting changes go ahead.
  busy.reset();
  // Polls up to 500 × 10 ms, about 5 s, until the dialog is gone and the first record has changed.
  for (int i = 0; i < 500 && ((open && open->isVisible()) || onDisk().front().code == removed); ++i) QTest::qWait(10);
  EXPECT_TRUE(!open || !open->isVisible());
  const auto disk = onDisk();
  EXPECT_EQ(disk.back().code, "ABCD");
  EXPECT_NE(disk.front().code, removed);
  // 33 + ABCD − the removed record = 33.
  EXPECT_EQ(disk.size(), 33u);
}

}  // namespace
}  // namespace brennik::gui::testing
