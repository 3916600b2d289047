// What the window shows, in its own words: locked buttons and a readable log
// during an operation, a status line that reads whole at the window's size,
// the view of a read that did not finish, and nothing in Latin letters but
// codes, hex, file names and the table's field names.
#include <fstream>
#include <map>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QStatusBar>
#include <QFileDialog>
#include <QSettings>
#include <QTest>
#include <QTreeView>
#include <QTimer>
#include <QToolButton>

#include "brennik/core/localized.h"
#include "brennik/gui/chip_choice_dialog.h"
#include "brennik/gui/chip_record_dialog.h"
#include "brennik/gui/chip_table_window.h"
#include "brennik/gui/dialog_interaction.h"
#include "brennik/gui/elided_label.h"
#include "brennik/gui/failure_dialog.h"
#include "brennik/gui/hex_view/hex_view_window.h"
#include "brennik/gui/report_dialog.h"
#include "shown_texts.h"
#include "window_fixture.h"

namespace brennik::gui::testing {
namespace {

using programmer_emu::Fault;
using programmer_emu::FaultKind;
using programmer_emu::FaultPlan;

// Words in Latin letters a user of the window may see: chip codes, hex and
// numbers with units (anything with a digit), paths and file names, hex bytes,
// the table's field names, the names in the caption, checksum and key names.
bool allowedLatin(const QString& word) {
  static const QStringList words = {"Code", "Name",  "Size",  "tErase", "tWrite",  "Type",  "FLASH",
                                    "EPROM", "EEPROM", "USB", "Brennik", "Linux", "CRC", "SHA",
                                    "Ctrl", "Shift", "G"};
  // Uppercase hex digits with an optional trailing h pass, so "F000h" and "FC00" are allowed but
  // "fc00" is not. A word made only of the letters A to F, such as "BAD", also passes.
  static const QRegularExpression hexBytes(QStringLiteral("^[0-9A-F]+h?$"));
  // A digit, slash or dot anywhere in the word is enough, so "chips.db", "/tmp" and "512K" pass
  // before the list is checked. List entries match exactly and by case: "Code" passes but "code"
  // does not.
  return word.contains(QRegularExpression(QStringLiteral("[0-9/.]"))) || words.contains(word) ||
         hexBytes.match(word).hasMatch();
}

// Every text `top` shows, with the Latin words it should not.
QStringList latinIn(QWidget* top) {
  // The top widget's own title and tooltip come first. Each child then adds its tooltip, plus the
  // text of buttons and labels, line-edit placeholders and every combo item. The typed text of a
  // line edit is not collected.
  QStringList texts{top->windowTitle(), top->toolTip()};
  for (QWidget* w : top->findChildren<QWidget*>()) {
    // A dialog parented to `top` reports a different window(), so its children are skipped here.
    // The tests call latinIn on each such dialog separately.
    if (w->window() != top) continue;  // a dialog of its own is walked by itself
    texts << w->toolTip();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) texts << b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) texts << e->placeholderText();
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
    }
  }
  QStringList found;
  // A word is a run of Latin letters, digits and _ . / $ -. A whole path like "/tmp/a/chips.db" is
  // therefore one word and passes through its slash, while Cyrillic letters split words apart.
  static const QRegularExpression word(QStringLiteral("[A-Za-z0-9_./$-]+"));
  for (const QString& text : texts) {
    for (auto it = word.globalMatch(text); it.hasNext();) {
      const QString w = it.next().captured();
      // Runs with no Latin letter, such as bare numbers, are never reported. Each offender carries
      // the full text it came from, so a failing test prints its context.
      if (w.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))) && !allowedLatin(w)) found << w + " in: " + text;
    }
  }
  // An empty result means the widget passes. The tests compare it with QStringList(), so gtest
  // prints every offender at once.
  return found;
}

class WindowWordsTest : public WindowTest {
 protected:
  // A verify that finds two bytes other than in the file.
  void verifyWithDifferences() {
    const auto bytes = pattern();
    // The chip holds pattern() while the file differs in exactly two bytes. The verify therefore
    // reports two differences, at 0x42 and 0x1F00.
    programmer.model().loadChip(0, bytes);
    auto other = bytes;
    // XOR with 0x80 flips the top bit, so the byte differs from the chip's whatever its value was.
    other[0x42] ^= 0x80;
    other[0x1F00] ^= 0x01;
    // openNames queues the names the scripted open dialog hands out, so the verify compares the
    // chip with this file.
    dialogs.openNames.push_back(file("other.bin", other));
    run("VerifyChipButton");
  }
};

// The parameter is the object name of the button that starts the operation; one test instance runs
// per operation.
class DuringOperationTest : public WindowWordsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DuringOperationTest, OnlyStopIsUsableAndTheLogStaysReadable) {
  window->setChipTablePath((dir / "chips.db").string());
  // The identify command stalls: the operation waits in its failure dialog.
  programmer.model().setFaults(FaultPlan{1, {Fault{FaultKind::Stall, 1, 0}}});
  // The scripted answer to the failure question is WaitAgain, so the operation would keep waiting.
  // Only the Stop click in the hook below ends it.
  dialogs.failureAnswers = {FailureChoice::WaitAgain};
  QStringList usable;
  bool logReadable = false;
  // The hook runs whenever the scripted dialogs are asked something. Only the "failure" question
  // matters here, because it comes while the operation is still under way.
  dialogs.onQuestion = [&](const std::string& kind) {
    if (kind != "failure") return;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
      // Check boxes are QAbstractButtons too. They are left out, so options that stay enabled do
      // not count as usable buttons; only visible, enabled buttons of the main window itself are
      // listed.
      const bool isBox = qobject_cast<QCheckBox*>(b) != nullptr;
      if (b->window() == window.get() && b->isVisible() && b->isEnabled() && !isBox) usable << b->objectName();
    }
    auto* log = child<QPlainTextEdit>("Memo1");
    // The log must stay enabled, so it can still be scrolled and selected, but be read-only while
    // the operation runs.
    logReadable = log->isEnabled() && log->isReadOnly();
    // Clicking Stop from inside the hook ends the operation. run() then returns, and the checks
    // below see the window after the operation has finished.
    child<QToolButton>("StopButton")->click();
  };
  run(GetParam());
  // dialogs.asked is printed on failure. An empty `usable` together with no "failure" in that list
  // means the hook never fired.
  EXPECT_EQ(usable, QStringList{"StopButton"}) << ::testing::PrintToString(dialogs.asked);
  EXPECT_TRUE(logReadable);
  // Once stopped, the controls and the chip table button must be usable again.
  EXPECT_TRUE(controlsEnabled());
  EXPECT_TRUE(child<QToolButton>("ChipTableButton")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(EachButton, DuringOperationTest,
                         ::testing::Values("GetIdent", "Read", "EreaseChip", "WriteChipButton", "VerifyChipButton"));

TEST_F(WindowWordsTest, TheStatusLineReadsWholeAtTheWindowsSize) {
  // The long path is wider than the window, so the label has to shorten it.
  window->showChipTable(QString::fromUtf8("Таблица чипов: /tmp/a/rather/long/folder/of/the/users/own/with/more/in/it/chips.db"));
  // Pending layout and resize events run first; otherwise the widths measured below could be
  // stale.
  QCoreApplication::processEvents();
  // An ASSERT inside this lambda returns only from the lambda, so a failure skips the rest of that
  // one check, not the whole test.
  const auto fits = [this](const char* name) {
    auto* label = child<QLabel>(name);
    SCOPED_TRACE(name);
    ASSERT_TRUE(label->isVisible());
    // The drawn text's width must not exceed the label's contents rect; otherwise part of it would
    // be clipped.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
        << label->text().toStdString();
    // Shortened only in the middle, with the whole behind it.
    auto* elided = qobject_cast<ElidedLabel*>(label);
    ASSERT_NE(elided, nullptr);
    // A shown text that differs from fullText() has been shortened. It must then contain the
    // ellipsis and carry a tooltip.
    if (label->text() != elided->fullText()) {
      EXPECT_TRUE(label->text().contains(QString::fromUtf8("…")));
      EXPECT_FALSE(label->toolTip().isEmpty());
    }
  };
  fits("ChipTableLabel");
  // The whole path lives in the tooltip, so its end survives even when the shown text is cut.
  EXPECT_TRUE(child<QLabel>("ChipTableLabel")->toolTip().endsWith("/it/chips.db"));
  verifyWithDifferences();
  QCoreApplication::processEvents();
  fits("ChecksumLabel");
  auto* checksums = child<QLabel>("ChecksumLabel");
  // Leading or trailing spaces would waste width in the status line.
  EXPECT_EQ(checksums->text(), checksums->text().trimmed());
  // The two flipped bytes give a count of 2 and the range from 0x42 to 0x1F00, each written as
  // five hex digits: 00042 and 01F00.
  EXPECT_TRUE(checksums->text().startsWith(QString::fromUtf8("Отличий 2: 00042–01F00; сумма ")))
      << checksums->text().toStdString();
  // The whole report is the summary's tooltip.
  EXPECT_TRUE(checksums->toolTip().contains("SHA-256: "));
  // These buttons appear after a verify. The '&' is dropped before measuring because it marks the
  // mnemonic and is not drawn.
  for (const char* name : {"ReportButton", "ViewButton"}) {
    auto* b = child<QPushButton>(name);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isVisible());
    EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text().remove('&')), b->width());
  }
}

TEST_F(WindowWordsTest, AStoppedReadIsViewedAsIncompleteAndSavedOnlyWhenConfirmed) {
  stopAReadAfterTwoBlocks();
  auto* viewButton = child<QPushButton>("ViewButton");
  ASSERT_TRUE(viewButton->isVisible());
  // The view button opens the hex view of the bytes read before the stop.
  viewButton->click();
  auto* view = child<HexViewWindow>("HexViewWindow");
  ASSERT_NE(view, nullptr);
  // The partial flag, the title and the "partial" label must all mark the data as incomplete and
  // give both byte counts.
  EXPECT_TRUE(view->partial());
  EXPECT_EQ(view->windowTitle(), QString::fromUtf8("Просмотр (неполный: 8192 из 65536 байт)"));
  auto* line = view->findChild<QLabel*>("partial");
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->text().contains(QString::fromUtf8("8192 из 65536 байт")));

  QString asked;
  // The save question is modal and blocks inside its own event loop. This timer, queued before the
  // click, runs inside that loop, records the question and answers No.
  QTimer::singleShot(1, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      asked = box->text();
      box->button(QMessageBox::No)->click();
    }
  });
  // The save button has no object name to look up, so it is found by its shown text.
  for (QPushButton* b : view->findChildren<QPushButton*>()) {
    if (b->text() == QString::fromUtf8("Сохранить…")) b->click();
  }
  EXPECT_TRUE(asked.contains(QString::fromUtf8("8192 из 65536 байт"))) << asked.toStdString();
  // After No, the test folder must still be empty: declining writes nothing of the partial read.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(WindowWordsTest, NothingShownIsInLatinButCodesHexAndFileNames) {
  const std::string tablePath = (dir / "chips.db").string();
  // The sample table is copied into the temp folder, so the path shown in the window passes
  // through its slashes.
  std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, tablePath);
  window->setChipTablePath(tablePath);
  window->showChipTable(QString::fromUtf8("Таблица чипов: ") + QString::fromStdString(tablePath));
  verifyWithDifferences();
  // The main window is checked after the verify, when the summary and the report and view buttons
  // are shown.
  EXPECT_EQ(latinIn(window.get()), QStringList());

  child<QPushButton>("ReportButton")->click();
  auto* report = child<ReportDialog>("ReportDialog");
  EXPECT_EQ(latinIn(report), QStringList());
  // latinIn does not collect the contents of a QPlainTextEdit, so the report's body is checked
  // word by word here. Each failure names the word itself.
  const QString reportText = report->findChild<QPlainTextEdit*>("ReportText")->toPlainText();
  static const QRegularExpression word(QStringLiteral("[A-Za-z0-9_./$-]+"));
  for (auto it = word.globalMatch(reportText); it.hasNext();) {
    const QString w = it.next().captured();
    if (w.contains(QRegularExpression("[A-Za-z]"))) {
      EXPECT_TRUE(allowedLatin(w)) << w.toStdString();
    }
  }

  child<QPushButton>("ViewButton")->click();
  EXPECT_EQ(latinIn(child<HexViewWindow>("HexViewWindow")), QStringList());

  // The callback refuses every record with an out-of-range error for the value "99999" in the
  // field "Type". This fixes the problem text the dialog must show.
  ChipRecordDialog record({"1F5D", "AT29C512", "512K", "5", "0", "64512"},
                          [](const chip_table::ChipRecord&) {
                            return TableChangeOutcome{TableChangeOutcome::Kind::Refused,
                                                      ChipRecordProblemText(chip_table::ChipRecordError(
                                                          "", chip_table::ChipRecordError::Reason::NumberOutOfRange,
                                                          "Type", "99999")),
                                                      {}};
                          });
  // accept() passes the record to the callback. A refusal keeps the dialog open and shows its text
  // in ChipRecordProblem.
  record.accept();
  EXPECT_EQ(record.findChild<QLabel*>("ChipRecordProblem")->text(),
            QString::fromUtf8("Тип (Type) «99999» — не число от 0 до 65535 (десятичное, $1F или 0x1F)."));
  EXPECT_EQ(latinIn(&record), QStringList());
  // Type in hex as the table's documentation writes it, named in the list.
  EXPECT_EQ(record.findChild<QLineEdit*>("ChipType")->text(), "0xFC00");
  EXPECT_TRUE(record.findChild<QComboBox*>("ChipTypeChoice")->currentText().startsWith("FC00"));
  // 7 has no named entry in the tErase list, so the list falls back to its last, unnamed entry.
  record.findChild<QLineEdit*>("ChipTErase")->setText("7");
  EXPECT_EQ(record.findChild<QComboBox*>("ChipTEraseChoice")->currentText(), QString::fromUtf8("другой…"));

  // The table window is opened on the copied table, so its title ends with that path.
  ChipTableWindow tableWindow(tablePath);
  EXPECT_EQ(latinIn(&tableWindow), QStringList());
  EXPECT_TRUE(tableWindow.windowTitle().endsWith(QString::fromStdString(tablePath)));

  FailureDialog failure;
  EXPECT_EQ(latinIn(&failure), QStringList());

  QStringList choice;
  // ChooseChipRecord blocks in a modal dialog. This timer checks the dialog's words and rejects
  // it, so the call can return.
  QTimer::singleShot(1, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      choice = latinIn(modal);
      static_cast<QDialog*>(modal)->reject();
    }
  });
  ChooseChipRecord(window.get(), {{"1F5D", "AT29C512", "512K"}});
  EXPECT_EQ(choice, QStringList());
}

TEST_F(WindowWordsTest, TheRecordDialogsNumberFieldsAreNamedAndAgreeWithTheirLists) {
  // The callback accepts only a type whose text is exactly "0xFC00". A number typed in decimal is
  // therefore accepted only once the line has rewritten it.
  ChipRecordDialog record({"1F5D", "AT29C512", "512K", "5", "0", "255"}, [](const chip_table::ChipRecord& r) {
    if (r.type == "0xFC00") return TableChangeOutcome{};
    return TableChangeOutcome{TableChangeOutcome::Kind::Refused, QStringLiteral("refused"), {}};
  });
  record.show();
  // A screen reader announces each number field and its list by the row's label.
  const struct {
    const char* line;
    const char* name;
  } fields[] = {{"ChipTErase", "Стирание (tErase)"}, {"ChipTWrite", "Запись (tWrite)"}, {"ChipType", "Тип (Type)"}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.line);
    const QString name = QString::fromUtf8(f.name);
    EXPECT_EQ(record.findChild<QLineEdit*>(f.line)->accessibleName(), name);
    EXPECT_EQ(record.findChild<QComboBox*>(QString(f.line) + "Choice")->accessibleName(), name);
  }

  // A number typed in decimal is written as the list writes it once the line is left.
  auto* type = record.findChild<QLineEdit*>("ChipType");
  auto* typeList = record.findChild<QComboBox*>("ChipTypeChoice");
  // Focus lands only in the active window. Without this, the Tab below would not leave the line,
  // and the rewrite to hex would not happen.
  QApplication::setActiveWindow(&record);
  type->setFocus();
  // Selecting all makes the typed text replace the initial 255 instead of adding to it.
  type->selectAll();
  QTest::keyClicks(type, "64512");
  // The list follows the typing at once: 64512 selects the FC00 entry before the line is
  // rewritten.
  EXPECT_TRUE(typeList->currentText().startsWith("FC00"));
  QTest::keyClick(type, Qt::Key_Tab);
  EXPECT_EQ(type->text(), "0xFC00");

  // "другой…" chosen over a value with a name: the list goes on naming it, and the line takes the typing.
  auto* tErase = record.findChild<QLineEdit*>("ChipTErase");
  auto* tEraseList = record.findChild<QComboBox*>("ChipTEraseChoice");
  // Emitting activated directly acts as a pick of the last entry without opening the popup.
  tEraseList->activated(tEraseList->count() - 1);
  EXPECT_EQ(tErase->text(), "5");
  EXPECT_TRUE(tEraseList->currentText().startsWith("5 "));

  // A refusal goes as soon as a field is mended.
  auto* problem = record.findChild<QLabel*>("ChipRecordProblem");
  // The text "255" is not "0xFC00", so the callback refuses it and the problem label fills.
  type->setText("255");
  record.accept();
  EXPECT_EQ(problem->text(), "refused");
  type->selectAll();
  QTest::keyClicks(type, "0xFC00");
  // Editing a field clears the refusal at once, before the next accept.
  EXPECT_TRUE(problem->text().isEmpty());
  record.accept();
  // With "0xFC00" the callback returns its default outcome, and the dialog closes as Accepted.
  EXPECT_EQ(record.result(), QDialog::Accepted);
}

TEST_F(WindowWordsTest, TheFileSizeQuestionGivesBothSizesAndWhatItsButtonsDo) {
  DialogInteraction boxes;
  boxes.setWindow(window.get());
  QString text;
  QString detail;
  QTimer::singleShot(1, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      detail = box->informativeText();
      // Cancel makes confirmFileSize return false. Its text and informative text were read first
      // for the checks below.
      box->button(QMessageBox::Cancel)->click();
    }
  });
  // Both sizes, 4096 and 8192, must reach the informative text along with what each button does.
  EXPECT_FALSE(boxes.confirmFileSize("Размер файла меньше размера чипа!", 4096, 8192));
  EXPECT_EQ(text, QString::fromUtf8("Размер файла меньше размера чипа!"));
  EXPECT_EQ(detail, QString::fromUtf8("Файл: 4096 байт, чип: 8192 байт.\n"
                                      "OK — выбрать другой файл; Отмена — отказаться от операции."));
}

// Qt's own file dialog under C.UTF-8: its list says sizes and kinds in the
// window's language, as its labels and buttons do.
struct FileDialogWords {
  const char* folder;
  const char* fiveBytes;
  const char* binFile;
};

void checkFileDialogWords(const std::filesystem::path& dir, const FileDialogWords& expected) {
  // One subfolder and one 5-byte file give one row of each kind to compare.
  std::filesystem::create_directory(dir / "sub");
  writeBytes(dir / "a.bin", {1, 2, 3, 4, 5});
  // The "folders/open" setting is set to `dir` so that the open dialog lists this folder.
  QSettings().setValue("folders/open", QString::fromStdString(dir.string()));
  std::map<QString, QStringList> rows;
  QString lookIn;
  QTimer::singleShot(1, [&] {
    auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(files, nullptr);
    auto* view = files->findChild<QTreeView*>("treeView");
    ASSERT_NE(view, nullptr);
    // The folder is listed by a thread of Qt's own.
    QTest::qWaitFor([view] { return view->model()->rowCount(view->rootIndex()) >= 2; });
    for (int r = 0; r < view->model()->rowCount(view->rootIndex()); ++r) {
      QStringList columns;
      // Columns 1 and 2 are read as the size and the kind. Column 0, the name, keys the map.
      for (int c = 1; c < 3; ++c) columns << view->model()->index(r, c, view->rootIndex()).data().toString();
      rows[view->model()->index(r, 0, view->rootIndex()).data().toString()] = columns;
    }
    lookIn = files->findChild<QLabel*>("lookInLabel")->text();
    files->reject();
  });
  DialogInteraction boxes;
  EXPECT_EQ(boxes.chooseOpenFile(), std::nullopt);
  // A missing row reads as an empty list through operator[], and value() on a missing index gives
  // an empty string. Either case fails the comparison instead of crashing.
  EXPECT_EQ(rows["sub"].value(1), QString::fromUtf8(expected.folder));
  EXPECT_EQ(rows["a.bin"].value(0), QString::fromUtf8(expected.fiveBytes));
  EXPECT_EQ(rows["a.bin"].value(1), QString::fromUtf8(expected.binFile));
  // The "look in" label must hold Cyrillic exactly when the tests run in Russian.
  EXPECT_EQ(hasCyrillic(lookIn), textLanguage() == "ru") << lookIn.toStdString();
}

TEST_F(WindowWordsTest, QtsOwnFileDialogSpeaksTheWindowsLanguage) {
  checkFileDialogWords(dir.path(), {"Папка", "5 байт", "Файл bin"});
}

TEST_F(WindowWordsTest, QtsOwnFileDialogSpeaksTheWindowsLanguageInEnglish) {
  // The English words apply only when the tests run in English; otherwise the test is skipped with
  // its reason.
  if (textLanguage() != "en") GTEST_SKIP() << "runs with BRENNIK_TESTS_IN=en (ctest brennik_gui_in_english)";
  checkFileDialogWords(dir.path(), {"Folder", "5 bytes", "bin File"});
}

TEST_F(WindowWordsTest, TheChipChoiceSearchesAndLeavesTheLogInSight) {
  const std::vector<ChipChoice> records{{"0115", "Am27C64", "64K"}, {"1F5D", "AT29C512", "512K"}};
  std::optional<std::string> chosen;
  bool logInSight = false;
  std::string placed;
  QTimer::singleShot(1, [&] {
    auto* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    auto* log = child<QPlainTextEdit>("Memo1");
    // The log's rectangle in screen coordinates is compared with the dialog's frame, which
    // includes its title bar.
    const QRect logOnScreen(log->mapToGlobal(QPoint(0, 0)), log->size());
    logInSight = !modal->frameGeometry().intersects(logOnScreen);
    // `placed` records both positions, so a failure shows where the dialog landed.
    placed = QStringLiteral("%1,%2 %3x%4 log %5,%6").arg(modal->frameGeometry().x()).arg(modal->frameGeometry().y())
                 .arg(modal->frameGeometry().width()).arg(modal->frameGeometry().height())
                 .arg(logOnScreen.x()).arg(logOnScreen.y()).toStdString();
    // The search "at29" must hide Am27C64 and keep AT29C512, so the search ignores case.
    modal->findChild<QLineEdit*>("ChipChoiceSearch")->setText("at29");
    auto* list = modal->findChild<QListWidget*>("ChipList");
    EXPECT_TRUE(list->isRowHidden(0));
    EXPECT_FALSE(list->isRowHidden(1));
    list->setCurrentRow(1);
    // Row 1 is current when the dialog is accepted, so ChooseChipRecord returns that row's code
    // "1F5D".
    static_cast<QDialog*>(modal)->accept();
  });
  chosen = ChooseChipRecord(window.get(), records);
  EXPECT_EQ(chosen, std::optional<std::string>("1F5D"));
  EXPECT_TRUE(logInSight) << placed;
}

}  // namespace
}  // namespace brennik::gui::testing
