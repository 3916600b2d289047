// The window's verify action, the report on its status line and in the
// details dialog, and an unknown chip chosen from the table.
#include <fstream>

#include <QLabel>
#include <QToolButton>

#include "brennik/gui/hex_view/hex_model.h"
#include "brennik/gui/hex_view/hex_view_window.h"
#include "brennik/gui/report_dialog.h"
#include "window_fixture.h"

namespace brennik::gui::testing {
namespace {

using VerifyWindowTest = WindowTest;

// The verify button must not overlap any of the other four operation buttons, the three option
// check boxes or the log, and it must be locked while its own operation runs.
TEST_F(VerifyWindowTest, TheActionSitsInFreeSpaceAndIsLockedWithTheOthers) {
  QPushButton* verify = button("VerifyChipButton");
  EXPECT_EQ(shownText(verify->text()), QString::fromUtf8("Проверить"));
  for (const char* other : {"GetIdent", "Read", "EreaseChip", "WriteChipButton"}) {
    EXPECT_FALSE(verify->geometry().intersects(button(other)->geometry())) << other;
  }
  for (const char* other : {"CheckBoxNotErase", "CheckBoxClear", "CheckBoxNotWrite"}) {
    EXPECT_FALSE(verify->geometry().intersects(checkBox(other)->geometry())) << other;
  }
  EXPECT_FALSE(verify->geometry().intersects(child<QPlainTextEdit>("Memo1")->geometry()));
  // The scripted question hook fires while the verify is still running, so the button must already
  // be disabled at that moment.
  dialogs.onQuestion = [&](const std::string&) { EXPECT_FALSE(verify->isEnabled()); };
  // A nullopt file name answers the open dialog as if the user cancelled it, so the verify stops
  // before reading anything.
  dialogs.openNames.push_back(std::nullopt);
  run("VerifyChipButton");
  // Once operationFinished has been emitted, the button must be usable again.
  EXPECT_TRUE(verify->isEnabled());
  // After the cancel, the log must end with exactly two lines: the cancellation line and the
  // closing line of the verify.
  EXPECT_EQ(logLines().mid(logLines().size() - 2),
            lines({"  Операция проверки отменена пользователем!", "--- Окончание проверки чипа."}));
}

TEST_F(VerifyWindowTest, EqualAndUnequalFilesWithTheReportOnTheStatusLine) {
  const auto bytes = pattern();
  // The 8192-byte pattern goes into the emulated chip at offset 0, so the chip equals the file
  // written on the next line.
  programmer.model().loadChip(0, bytes);
  dialogs.openNames.push_back(file("same.bin", bytes));
  run("VerifyChipButton");
  EXPECT_TRUE(logLines().contains(QString::fromUtf8("  Чип совпадает с файлом.")));
  auto* checksums = child<QLabel>("ChecksumLabel");
  // The status line is checked only by its prefix because the checksum value after it is not
  // fixed.
  EXPECT_TRUE(checksums->text().startsWith(QString::fromUtf8("сумма "))) << checksums->text().toStdString();
  EXPECT_TRUE(checksums->textInteractionFlags() & Qt::TextSelectableByMouse);
  auto* details = child<QPushButton>("ReportButton");
  // The details button appears only after a verify has produced a report.
  EXPECT_TRUE(details->isVisible());

  auto other = bytes;
  // Flipping the top bit of byte 0x42 leaves exactly one differing byte, so the reported range is
  // the single address 00042–00042, written with five hex digits.
  other[0x0042] = static_cast<std::uint8_t>(other[0x0042] ^ 0x80);
  dialogs.openNames.push_back(file("other.bin", other));
  run("VerifyChipButton");
  EXPECT_TRUE(logLines().contains(QString::fromUtf8("  Чип отличается от файла в: 1 байт(ах).")));
  EXPECT_TRUE(checksums->text().startsWith(QString::fromUtf8("Отличий 1: 00042–00042; сумма ")))
      << checksums->text().toStdString();
  // Clicking the details button creates the ReportDialog child, which the lookup below finds by
  // name.
  details->click();
  auto* dialog = child<ReportDialog>("ReportDialog");
  EXPECT_TRUE(dialog->isVisible());
  const QString text = dialog->findChild<QPlainTextEdit*>("ReportText")->toPlainText();
  // A verify writes nothing: the file's byte against the chip's.
  EXPECT_TRUE(text.contains(QString::fromUtf8("  00042: в файле "))) << text.toStdString();
  EXPECT_FALSE(text.contains(QString::fromUtf8("записано")));
  // The chip is named from the fixture's table: ID bytes 97h 02h match record 9702, TEST2764.
  EXPECT_TRUE(text.contains(QString::fromUtf8("Чип: TEST2764 (9702), 8192 байт")));
  EXPECT_EQ(programmer.model().chipContents(), bytes);  // the chip was not written
}

TEST_F(VerifyWindowTest, TheBytesReadOrComparedOpenInTheHexView) {
  auto bytes = pattern();
  programmer.model().loadChip(0, bytes);
  auto* view = child<QPushButton>("ViewButton");
  EXPECT_FALSE(view->isVisible());
  // With the no-file option checked, the read never opens a file dialog, so no file name has to be
  // queued for it.
  checkBox("CheckBoxNotWrite")->setChecked(true);  // "Не сохранять в файл"
  run("Read");
  // The view button shows only after a read has left bytes to show.
  ASSERT_TRUE(view->isVisible());
  view->click();
  auto* shown = child<HexViewWindow>("HexViewWindow");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->model().bytes(), bytes);
  // A plain read gives the view one image, so it is not in comparing mode.
  EXPECT_FALSE(shown->model().comparing());
  shown->close();
  // Pending deferred deletions are flushed so that the next HexViewWindow lookup finds the window
  // opened after the verify rather than the one just closed.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  auto other = bytes;
  // Flipping the low bit of the last address, 0x1FFF of 8192, gives exactly one difference at the
  // very end of the chip.
  other[0x1FFF] = static_cast<std::uint8_t>(other[0x1FFF] ^ 0x01);
  dialogs.openNames.push_back(file("other.bin", other));
  run("VerifyChipButton");
  view->click();
  shown = child<HexViewWindow>("HexViewWindow");
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->model().comparing());
  EXPECT_EQ(shown->model().differences(), std::vector<std::size_t>{0x1FFF});
  // Starting from the top of the view, the first nextDifference lands on the only difference,
  // 0x1FFF.
  EXPECT_TRUE(shown->nextDifference());
  EXPECT_EQ(shown->currentOffset(), 0x1FFFu);
}

TEST_F(VerifyWindowTest, AnUnknownChipCanBeChosenFromTheTable) {
  // ID bytes 12h 34h match no record in the fixture's two-record table, so identification fails
  // and the manual choice is offered.
  insertChip(8192, 0x12, 0x34);
  dialogs.offerChips = true;
  // The scripted answer picks record 9702 from the offered table.
  dialogs.chipCodes.push_back(std::string("9702"));
  run("GetIdent");
  // The question recorded by the script names the table size; "2 records" matches testTable's two
  // chips.
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"chip: 2 records"});
  const QStringList log = logLines();
  EXPECT_TRUE(log.contains(QString::fromUtf8("  Чип не определен!")));
  // The chosen chip is logged twice, once as the manual choice and once as the identified chip,
  // before the closing line.
  EXPECT_EQ(log.mid(log.size() - 3), lines({"  Чип выбран вручную: TEST2764. Объем: 8192 байт(а).",
                                             "  TEST2764. Объем: 8192 байт(а).", "--- Окончание определения чипа."}));
}

}  // namespace
}  // namespace brennik::gui::testing
