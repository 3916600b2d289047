// The hex view, the chip table window and its record dialog in English:
// every text they show (titles, labels, buttons, tool tips, list items,
// headers, notes, questions) is English, and the layout holds the English
// texts whole. Run with BRENNIK_TESTS_IN=en (ctest brennik_gui_in_english).
#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include "brennik/core/localized.h"
#include "brennik/gui/chip_record_dialog.h"
#include "brennik/gui/chip_table_window.h"
#include "brennik/gui/hex_view/hex_model.h"
#include "brennik/gui/hex_view/hex_view_window.h"
#include "brennik/platform/chip_table/chip_table_editor.h"
#include "shown_texts.h"
#include "window_fixture.h"

namespace brennik::gui::testing {
namespace {

using programmer_emu::Fault;
using programmer_emu::FaultKind;
using programmer_emu::FaultPlan;

// The visible labels, buttons and lists that are narrower (or, wrapped,
// lower) than their text needs.
QStringList clippedIn(QWidget* top) {
  // Each entry is the widget's class name followed by the text that does not fit, so a failure
  // message shows what was clipped.
  QStringList found;
  for (QWidget* w : top->findChildren<QWidget*>()) {
    // Widgets that belong to a dialog parented under top have another window(), and they are
    // skipped along with hidden ones, so each window is measured on its own.
    if (w->window() != top || !w->isVisible()) continue;
    const QString name = w->metaObject()->className() + QStringLiteral(" ");
    if (auto* l = qobject_cast<QLabel*>(w)) {
      if (l->text().isEmpty()) continue;
      // A wrapped label can grow downward, so it is judged by the height it needs at its current
      // width; an unwrapped label is judged by its hinted width.
      const bool fits = l->wordWrap() ? l->heightForWidth(l->width()) <= l->height()
                                      : l->sizeHint().width() <= l->width();
      if (!fits) found << name + l->text();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      if (!b->text().isEmpty() && b->sizeHint().width() > b->width()) found << name + b->text();
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      // A combo box is reported by its current item, because that item is the text it draws.
      if (c->sizeHint().width() > c->width()) found << name + c->currentText();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      // The number fields are narrow on purpose: their hint is in their tool tip.
      const bool narrow = e->maximumWidth() < QWIDGETSIZE_MAX;
      // The space for a placeholder is the field's width minus the frame on both sides and a
      // further 4 pixels of margin.
      const int room = e->width() - 2 * e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) - 4;
      // A placeholder is drawn only while the field is empty, so filled fields and deliberately
      // narrow fields are never reported.
      if (!narrow && e->text().isEmpty() && e->fontMetrics().horizontalAdvance(e->placeholderText()) > room) {
        found << name + e->placeholderText();
      }
    }
  }
  return found;
}

// Events are processed first so that pending shows and layouts take effect before anything is
// measured; comparing with empty lists prints any offending texts when the check fails.
#define EXPECT_ENGLISH_AND_WHOLE(widget)                                                    \
  do {                                                                                      \
    QCoreApplication::processEvents();                                                      \
    EXPECT_EQ(russianIn(widget), QStringList());                                            \
    EXPECT_EQ(clippedIn(widget), QStringList());                                            \
  } while (false)

class ViewsInEnglishTest : public WindowTest {
 protected:
  void SetUp() override {
    // The window fixture's constructor has already built and shown the window when this skip runs;
    // only the test body is skipped.
    if (textLanguage() != "en") GTEST_SKIP() << "run with BRENNIK_TESTS_IN=en";
  }
  HexViewWindow* openView() {
    auto* viewButton = button("ViewButton");
    // The view button's own caption is checked before it is used to open the view.
    EXPECT_FALSE(hasCyrillic(viewButton->text())) << viewButton->text().toStdString();
    viewButton->click();
    auto* view = child<HexViewWindow>("HexViewWindow");
    QCoreApplication::processEvents();
    return view;
  }
  // The caption is matched exactly, so a button with a mnemonic "&" or other added characters
  // would not be found; a failure is recorded and nullptr is returned.
  static QPushButton* captioned(QWidget* top, const char* text) {
    for (auto* b : top->findChildren<QPushButton*>()) {
      if (b->text() == QString::fromUtf8(text)) return b;
    }
    ADD_FAILURE() << "no button " << text;
    return nullptr;
  }
  // A copy of the sample table for the chip table window.
  std::string sampleTable() {
    // std::filesystem::copy_file throws if the target already exists, so each test can call this
    // only once.
    const std::string path = (dir / "chips.db").string();
    std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, path);
    return path;
  }
};

TEST_F(ViewsInEnglishTest, TheViewOfAReadAndItsNotes) {
  // The pattern is 8192 bytes, which gives the "8192 bytes" note below and a last address of
  // 01FFF.
  programmer.model().loadChip(0, pattern());
  checkBox("CheckBoxNotWrite")->setChecked(true);
  run("Read");
  HexViewWindow* view = openView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->windowTitle(), "Hex view");
  EXPECT_EQ(view->note(), "8192 bytes");
  EXPECT_EQ(view->model().headerData(HexModel::TextColumn, Qt::Horizontal, Qt::DisplayRole).toString(), "Text");
  EXPECT_ENGLISH_AND_WHOLE(view);
  for (const char* caption : {"Go to", "Find bytes", "Find text", "Save…"}) EXPECT_NE(captioned(view, caption), nullptr);
  EXPECT_EQ(view->findChild<QLineEdit*>("address")->toolTip(), "Go to the address (Ctrl+G)");

  // Each note the view gives, as the user's actions bring it.
  const std::string taken = file("taken.bin", {1, 2, 3});
  const std::string fresh = (dir / "fresh.bin").string();
  // The cases run in order against one view, so each action starts from the address and search
  // position the previous one left.
  const struct {
    std::function<bool()> action;
    bool done;
    const char* note;
  } cases[] = {
      {[&] { return view->goTo("nonsense"); }, false, "Address not understood: nonsense"},
      {[&] { return view->goTo("2000"); }, false, "Address 02000 is past the end of the chip"},
      {[&] { return view->goTo("10"); }, true, "Address 00010"},
      {[&] { return view->findNext("zz", false); }, false, "Not bytes in hex: zz"},
      {[&] { return view->findNext("no such text", true); }, false, "Not found: no such text"},
      {[&] { return view->findNext("E0 E7 EE F5", false); }, true, "Found at address 00020"},
      {[&] { return view->saveTo(QString::fromStdString(taken)); }, false, nullptr},  // "The file already exists: …"
      {[&] { return view->saveTo(QString::fromStdString(fresh)); }, true, nullptr},
  };
  for (const auto& c : cases) {
    // On a mismatch, the message shows the note the view gave, which usually names the reason.
    EXPECT_EQ(c.action(), c.done) << view->note().toStdString();
    if (c.note != nullptr) {
      EXPECT_EQ(view->note(), c.note);
    }
    EXPECT_FALSE(hasCyrillic(view->note())) << view->note().toStdString();
  }
  // The last case was a successful save, so the note still names the fresh file.
  EXPECT_EQ(view->note(), QString::fromStdString("Saved: " + fresh));
  EXPECT_EQ(readFile(taken), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(ViewsInEnglishTest, TheViewOfAComparisonWithItsDifferences) {
  const auto bytes = pattern();
  programmer.model().loadChip(0, bytes);
  auto other = bytes;
  // Two differences, one near the start and one at the last address, exercise moving between
  // differences in both directions.
  other[0x42] ^= 0x80;
  other[0x1FFF] ^= 0x01;
  dialogs.openNames.push_back(file("other.bin", other));
  run("VerifyChipButton");
  HexViewWindow* view = openView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->windowTitle(), "Hex view: chip and file");
  // The note counts the differences between the chip and the file: the two bytes flipped above.
  EXPECT_EQ(view->note(), "8192 bytes, differences: 2");
  EXPECT_ENGLISH_AND_WHOLE(view);
  EXPECT_EQ(captioned(view, "◀ Difference")->toolTip(), "Previous difference (Shift+F3)");
  EXPECT_EQ(captioned(view, "Difference ▶")->toolTip(), "Next difference (F3)");

  const HexModel& model = view->model();
  // Formats a byte as two uppercase hex digits, padded with zero.
  const auto hex = [](std::uint8_t byte) { return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper(); };
  // A compared cell's tool tip gives the address, the chip's byte and then the file's byte.
  EXPECT_EQ(model.data(model.indexOf(0x42), Qt::ToolTipRole).toString(),
            QStringLiteral("00042: %1, in the file %2").arg(hex(bytes[0x42]), hex(other[0x42])));
  // A shorter file: the chip's bytes past its end are in no file.
  HexModel shorter;
  // A model built directly with a file of 0x1F00 bytes makes address 0x1F00 the first chip byte
  // that the file does not hold.
  shorter.setBytes(bytes, std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 0x1F00));
  EXPECT_EQ(shorter.data(shorter.indexOf(0x1F00), Qt::ToolTipRole).toString(),
            "01F00: " + hex(bytes[0x1F00]) + ", not in the file");

  // The view starts at the top, so there is no earlier difference; forward steps then visit 00042,
  // then 01FFF, then run out.
  EXPECT_FALSE(view->previousDifference());
  EXPECT_EQ(view->note(), "No earlier differences");
  EXPECT_TRUE(view->nextDifference());
  EXPECT_EQ(view->note(), "Difference at address 00042");
  EXPECT_TRUE(view->nextDifference());
  EXPECT_EQ(view->note(), "Difference at address 01FFF");
  EXPECT_FALSE(view->nextDifference());
  EXPECT_EQ(view->note(), "No further differences");
}

TEST_F(ViewsInEnglishTest, AStoppedReadIsViewedAsIncompleteAndItsSaveAsked) {
  stopAReadAfterTwoBlocks();
  HexViewWindow* view = openView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->partial());
  // The stopped read of the 64 KB chip kept 8192 of its 65536 bytes, the two blocks read before
  // the stall.
  EXPECT_EQ(view->windowTitle(), "Hex view (incomplete: 8192 of 65536 bytes)");
  EXPECT_EQ(view->findChild<QLabel*>("partial")->text(),
            "Read incomplete: 8192 of 65536 bytes. The bytes after them are not shown.");
  EXPECT_ENGLISH_AND_WHOLE(view);

  // The question, then the file dialog it leads to: both in English (Qt's
  // own texts too); the file dialog is left without a name.
  QString asked, askedTitle, fileDialogTitle;
  QStringList russian;
  // Polled from the dialogs' own event loops; the timer goes with the test.
  QTimer answer;
  answer.setInterval(5);
  // First the message box is answered Yes, and then the file dialog it leads to is rejected; the
  // timer stops only once the file dialog has been seen.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      asked = box->text();
      askedTitle = box->windowTitle();
      russian << russianIn(box);
      box->button(QMessageBox::Yes)->click();
    } else if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      fileDialogTitle = files->windowTitle();
      russian << russianIn(files);
      files->reject();
      answer.stop();
    }
  });
  answer.start();
  // The click returns only after both modal dialogs have closed, so the values captured by the
  // timer are ready to check below.
  captioned(view, "Save…")->click();
  EXPECT_EQ(askedTitle, "Incomplete image");
  EXPECT_EQ(asked, "The image is incomplete: it holds 8192 of the chip's 65536 bytes.\nSave it anyway?");
  EXPECT_EQ(fileDialogTitle, "Save");
  EXPECT_EQ(russian, QStringList());
  // The directory stays empty because the file dialog was rejected and sampleTable was not called
  // in this test.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(ViewsInEnglishTest, TheChipTableWindowAndItsRecordDialog) {
  const std::string tablePath = sampleTable();
  ChipTableWindow tableWindow(tablePath);
  tableWindow.show();
  EXPECT_EQ(tableWindow.windowTitle(), QString::fromStdString("Chip table: " + tablePath));
  EXPECT_EQ(tableWindow.findChild<QLabel*>("ChipTableStatus")->text(), "Records: 33");
  EXPECT_EQ(tableWindow.findChild<QLineEdit*>("ChipSearch")->placeholderText(), "Search by code or name");
  // The columns in the window's language, the table's own field names their tooltips.
  auto* view = tableWindow.findChild<QTableView*>("ChipTableView");
  QStringList headers;
  QStringList fields;
  // The display role gives the localized column name, and the tool tip role gives the table's raw
  // field name, column by column.
  for (int i = 0; i < view->model()->columnCount(); ++i) {
    headers << view->model()->headerData(i, Qt::Horizontal).toString();
    fields << view->model()->headerData(i, Qt::Horizontal, Qt::ToolTipRole).toString();
  }
  EXPECT_EQ(headers, QStringList({"Code", "Name", "Size", "Erasing", "Writing", "Type"}));
  EXPECT_EQ(fields, QStringList({"Code", "Name", "Size", "tErase", "tWrite", "Type"}));
  EXPECT_ENGLISH_AND_WHOLE(&tableWindow);

  // A new record: its labels, hints and lists, then a refusal and a save.
  tableWindow.findChild<QPushButton*>("ChipAdd")->click();
  auto* dialog = tableWindow.findChild<ChipRecordDialog*>("ChipRecordDialog");
  ASSERT_NE(dialog, nullptr);
  QCoreApplication::processEvents();
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Chip in the table");
  QStringList labels;
  auto* form = dialog->findChild<QFormLayout*>();
  ASSERT_NE(form, nullptr);
  // Each form row is assumed to have a QLabel in its label role; its text keeps the mnemonic "&".
  for (int row = 0; row < form->rowCount(); ++row) {
    labels << qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget())->text();
  }
  EXPECT_EQ(labels, QStringList({"&Code:", "&Name:", "&Size:", "&Erasing (tErase):", "&Writing (tWrite):", "&Type:"}));
  const auto items = [dialog](const char* name) {
    QStringList out;
    auto* list = dialog->findChild<QComboBox*>(name);
    for (int i = 0; list != nullptr && i < list->count(); ++i) out << list->itemText(i);
    return out;
  };
  EXPECT_EQ(items("ChipTEraseChoice"),
            QStringList({"0 — no erase", "4 — erase, algorithm 4", "5 — erase, algorithm 5",
                         "132 — algorithm 4 with flag 10h", "133 — algorithm 5 with flag 10h", "other…"}));
  // Only the number of write-time choices is checked here, not their texts.
  EXPECT_EQ(items("ChipTWriteChoice").size(), 10);
  EXPECT_EQ(items("ChipTypeChoice").first(), "00FF — EPROM and flash, written byte by byte");
  EXPECT_EQ(dialog->findChild<QLineEdit*>("ChipCode")->toolTip(),
            "The chip's first and second code bytes: four hex digits, for example 1F5D");
  EXPECT_ENGLISH_AND_WHOLE(dialog);
  // "x" is not a valid erase time, so the erase choice below falls to "other…", and the accept is
  // then refused.
  for (const auto& [name, text] : {std::pair{"ChipCode", "ABCD"}, {"ChipName", "Later"}, {"ChipTErase", "x"},
                                   {"ChipTWrite", "2"}, {"ChipType", "255"}}) {
    dialog->findChild<QLineEdit*>(name)->setText(QString::fromUtf8(text));
  }
  EXPECT_EQ(dialog->findChild<QComboBox*>("ChipTEraseChoice")->currentText(), "other…");
  dialog->accept();
  // A refused accept keeps the dialog open and shows the reason in its problem label.
  ASSERT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->findChild<QLabel*>("ChipRecordProblem")->text(),
            "Erasing (tErase) \"x\" is not a number from 0 to 255 (decimal, $1F or 0x1F).");
  EXPECT_ENGLISH_AND_WHOLE(dialog);
  dialog->findChild<QLineEdit*>("ChipTErase")->setText("0");
  dialog->accept();
  EXPECT_FALSE(dialog->isVisible());
  auto* status = tableWindow.findChild<QLabel*>("ChipTableStatus");
  // A successful save keeps the previous table beside it, with ".bak" added to its path.
  EXPECT_EQ(status->text(), QString::fromStdString("Saved: ABCD Later. The previous table was kept as " + tablePath + ".bak"));

  // A record another program removed meanwhile: the edit says so.
  tableWindow.findChild<QLineEdit*>("ChipSearch")->setText("abcd");
  // The search is not case-sensitive: "abcd" finds the single record just saved as ABCD.
  ASSERT_EQ(view->model()->rowCount(), 1);
  view->selectRow(0);
  {
    // A separate editor removes the record and saves the file, so the window's copy of the table
    // is stale when the edit is accepted.
    chip_table::ChipTableEditor other(tablePath);
    other.remove(*other.find("ABCD"));
    other.save();
  }
  tableWindow.findChild<QPushButton*>("ChipEdit")->click();
  dialog = nullptr;
  // The earlier dialog may still exist as a hidden child, so the visible one is taken as the
  // dialog for this edit.
  for (auto* d : tableWindow.findChildren<ChipRecordDialog*>("ChipRecordDialog")) {
    if (d->isVisible()) dialog = d;
  }
  ASSERT_NE(dialog, nullptr);
  dialog->accept();
  // Instead of saving, the accept reports the conflict and reads the table again.
  EXPECT_EQ(dialog->findChild<QLabel*>("ChipRecordProblem")->text(),
            "Record ABCD Later was changed or removed by another program; the table has been read again.");
  dialog->reject();

  tableWindow.findChild<QLineEdit*>("ChipSearch")->setText("1f5d");
  ASSERT_EQ(view->model()->rowCount(), 1);
  view->selectRow(0);
  tableWindow.findChild<QPushButton*>("ChipRemove")->click();
  // The removed record's name comes from the sample table, so only the code at the start and the
  // backup note at the end are checked.
  EXPECT_TRUE(status->text().startsWith("Removed: 1F5D ")) << status->text().toStdString();
  EXPECT_TRUE(status->text().endsWith(". The previous table was kept as " + QString::fromStdString(tablePath) + ".bak"));
  EXPECT_ENGLISH_AND_WHOLE(&tableWindow);
}

// Every reason a record is refused, in English, naming the field as the
// dialog labels it and quoting the value.
TEST_F(ViewsInEnglishTest, EachRefusalOfARecord) {
  using Reason = chip_table::ChipRecordError::Reason;
  const struct {
    Reason reason;
    const char* field;
    const char* value;
    const char* detail;
    const char* expected;
  } cases[] = {
      {Reason::CodeNotHex, "Code", "12G4", "", "Code \"12G4\" is not four hex digits."},
      {Reason::NameEmpty, "Name", "", "", "No name is given."},
      {Reason::SizeUnknown, "Size", "3K", "", "Size \"3K\" is not one of 64K 128K 256K 512K 1M 2M 4M 8M."},
      {Reason::NumberOutOfRange, "Type", "99999", "",
       "Type \"99999\" is not a number from 0 to 65535 (decimal, $1F or 0x1F)."},
      {Reason::NumberOutOfRange, "tWrite", "300", "",
       "Writing (tWrite) \"300\" is not a number from 0 to 255 (decimal, $1F or 0x1F)."},
      {Reason::CodeTaken, "Code", "1F5D", "AT29C512", "Code 1F5D is already in the table (AT29C512)."},
      {Reason::CodeTwice, "Code", "1F5D", "", "Code 1F5D is given twice."},
      {Reason::TooLong, "Name", "A very long name", "10",
       "Name \"A very long name\" is longer than the table's field (10 characters)."},
      {Reason::Unstorable, "Name", "Chip ★", "", "Name \"Chip ★\" holds a character the table cannot store."},
      {Reason::ControlCharacter, "Name", "A\\x0AB", "0x0A",
       "Name \"A\\x0AB\" holds a control character (0x0A); a name is one line of printable characters."},
  };
  for (const auto& c : cases) {
    // The field is given under the table's name, such as "tWrite", while the expected text names
    // it by the dialog's label, "Writing (tWrite)". The value "A\\x0AB" is literal backslash text,
    // quoted exactly as given.
    const chip_table::ChipRecordError error("", c.reason, c.field, c.value, c.detail);
    EXPECT_EQ(ChipRecordProblemText(error), QString::fromUtf8(c.expected));
  }
}

// A change of the installed sample goes to the user's own table; the line
// for the log says where, in English.
TEST_F(ViewsInEnglishTest, TheNoteOfAChangeMadeInTheUsersCopy) {
  chip_table::TableTarget target(sampleTable());
  // Marking the target as the installed sample sends the change to userTable instead, and leaves
  // the sample file untouched.
  target.installedSample = true;
  target.userTable = (dir / "data" / "brennik" / "chips.db").string();
  QString note;
  // changeChipTable applies the editor function to the table and writes the log's line into note.
  const auto outcome = changeChipTable(
      target, [](chip_table::ChipTableEditor& editor) { editor.add({"ABCD", "Mine", "64K", "0", "2", "255"}); }, &note);
  // On a failure, the message shows the outcome's own text.
  ASSERT_EQ(outcome.kind, TableChangeOutcome::Kind::Saved) << outcome.text.toStdString();
  EXPECT_EQ(note, QString::fromStdString("The installed sample chip table (" + target.path +
                                         ") is left unchanged: the change was written to your own table " +
                                         target.userTable + ", made as a copy of it."));
}

// A table with other names (hard links) leaves them the old table; the log's
// line says so.
TEST_F(ViewsInEnglishTest, TheNoteOfATableWithOtherNames) {
  const std::string path = sampleTable();
  // The hard link gives the table one other name, which is the "hard links: 1" in the note.
  std::filesystem::create_hard_link(path, dir / "other.db");
  QString note;
  const auto outcome = changeChipTable(
      chip_table::TableTarget(path),
      [](chip_table::ChipTableEditor& editor) { editor.add({"ABCD", "Mine", "64K", "0", "2", "255"}); }, &note);
  ASSERT_EQ(outcome.kind, TableChangeOutcome::Kind::Saved) << outcome.text.toStdString();
  // The save writes a new file under path, so the other name still points to the old contents.
  EXPECT_EQ(note, QString::fromStdString("The table " + path +
                                         " is a new file now; its other names (hard links: 1) keep the old table."));
}

}  // namespace
}  // namespace brennik::gui::testing
