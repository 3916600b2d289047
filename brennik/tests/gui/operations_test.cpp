// Each button against the emulator: the log block, the dialogs asked, the
// window taken over or not, and usable again afterwards.
#include <fstream>
#include <vector>

#include "brennik/core/exit_codes.h"
#include "window_fixture.h"

namespace brennik::gui::testing {
namespace {

using programmer_emu::Fault;
using programmer_emu::FaultKind;
using programmer_emu::FaultPlan;

// Writes `size` copies of `fill`; a size of 0 gives an empty file.
void writeFile(const std::filesystem::path& path, std::size_t size, std::uint8_t fill) {
  std::ofstream out(path, std::ios::binary);
  const std::vector<char> bytes(size, static_cast<char>(fill));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using IdentifyTest = WindowTest;

TEST_F(IdentifyTest, KnownChipLogsItsNameAndSizeWithTheWindowTakenOver) {
  bool enabledDuring = true;
  QObject::connect(child<QPlainTextEdit>("Memo1"), &QPlainTextEdit::textChanged,
                   [&] { if (window->operationRunning()) enabledDuring = enabledDuring && controlsEnabled(); });
  run("GetIdent");
  EXPECT_EQ(logLines(), lines({"", "+++ Начало определения чипа.", "  TEST2764. Объем: 8192 байт(а).",
                               "--- Окончание определения чипа."}));
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(controlsEnabled());
}

TEST_F(IdentifyTest, UnknownChipLogsTheCodesRead) {
  insertChip(8192, 0x12, 0x34);
  run("GetIdent");
  const QStringList log = logLines();
  // Five lines: a blank, the opening, the not-found line, the codes read, and the closing.
  ASSERT_EQ(log.size(), 5) << log.join('\n').toStdString();
  EXPECT_EQ(log.mid(0, 3), lines({"", "+++ Начало определения чипа.", "  Чип не определен!"}));
  EXPECT_TRUE(log[3].startsWith(QString::fromUtf8("  Считаны коды: \""))) << log[3].toStdString();
  EXPECT_EQ(log[4], QString::fromUtf8("--- Окончание определения чипа."));
  EXPECT_TRUE(controlsEnabled());
}

TEST_F(IdentifyTest, RefusedCommandLogsOnlyTheBrackets) {
  // A command is refused, so neither the chip name nor the codes appear between the opening and
  // closing lines.
  programmer.model().setFaults(FaultPlan{1, {Fault{FaultKind::RefuseCommand, 1, 0}}});
  run("GetIdent");
  EXPECT_EQ(logLines(), lines({"", "+++ Начало определения чипа.", "--- Окончание определения чипа."}));
  EXPECT_TRUE(controlsEnabled());
}

using ReadTest = WindowTest;

TEST_F(ReadTest, WithoutSavingAsksNothingAndLeavesTheCheckBoxesUsable) {
  bool enabledDuring = false;
  bool buttonsDuring = true;
  QObject::connect(child<QPlainTextEdit>("Memo1"), &QPlainTextEdit::textChanged, [&] {
    if (!window->operationRunning()) return;
    // Unlike buttonsDuring, this keeps only the state at the last log change of the run.
    enabledDuring = checkBoxesEnabled() && child<QPlainTextEdit>("Memo1")->isEnabled();
    buttonsDuring = buttonsDuring && buttonsEnabled();
  });
  run("Read");
  // withoutDurations puts N in place of the measured time, so the lines compare exactly.
  EXPECT_EQ(withoutDurations(logLines()),
            lines({"", "+++ Начало чтения чипа.", "  Чип определен: TEST2764. Объем: 8192 байт(а).",
                   "  Производится чтение.", "  Чип считан за: N миллисекунд.", "  Чип чист.",
                   "--- Окончание чтения чипа."}));
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_TRUE(enabledDuring);
  EXPECT_FALSE(buttonsDuring);
  EXPECT_TRUE(controlsEnabled());
}

TEST_F(ReadTest, SavesTheChipToTheChosenFile) {
  std::vector<std::uint8_t> contents(8192);
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i);
  programmer.model().loadChip(0, contents);
  const std::string name = (dir / "chip.bin").string();
  // Unticking CheckBoxNotWrite makes the read ask for a file to save to.
  checkBox("CheckBoxNotWrite")->setChecked(false);
  dialogs.saveNames = {name};
  bool enabledDuring = false;
  // onQuestion runs while the save question is open, so this records whether the check boxes could
  // be used at that moment.
  dialogs.onQuestion = [&](const std::string&) { enabledDuring = checkBoxesEnabled(); };
  run("Read");
  EXPECT_EQ(withoutDurations(logLines()),
            lines({"", "+++ Начало чтения чипа.", "  Чип определен: TEST2764. Объем: 8192 байт(а).",
                   "  Производится чтение.", "  Чип считан за: N миллисекунд.", "  Контрольная сумма:F000h.",
                   ("  Содержимое сохранено в файле: \"" + name + "\".").c_str(), "--- Окончание чтения чипа."}));
  EXPECT_EQ(readFile(name), contents);
  EXPECT_TRUE(enabledDuring);
}

TEST_F(ReadTest, CancelledOrExistingNameReadsNothing) {
  checkBox("CheckBoxNotWrite")->setChecked(false);
  const std::string existing = (dir / "old.bin").string();
  writeFile(existing, 10, 0x55);
  // The first read is cancelled; the second gets a file that already exists and must leave it
  // untouched.
  dialogs.saveNames = {std::nullopt, existing};
  run("Read");
  run("Read");
  EXPECT_EQ(logLines(),
            lines({"", "+++ Начало чтения чипа.", "  Операция чтения отменена пользователем!", "",
                   "--- Окончание чтения чипа.", "", "+++ Начало чтения чипа.",
                   ("  Такой файл существует: \"" + existing + "\"!").c_str(), "  Операция чтения отмена.", "",
                   "--- Окончание чтения чипа."}));
  EXPECT_EQ(readFile(existing), std::vector<std::uint8_t>(10, 0x55));
  // Identify twice and nothing else: no burst read was sent.
  for (const auto& command : programmer.model().commandLog()) EXPECT_EQ(command[0], 0x80);
}

TEST_F(ReadTest, SecondPressWhileRunningDoesNothing) {
  checkBox("CheckBoxNotWrite")->setChecked(false);
  dialogs.saveNames = {std::nullopt};
  dialogs.onQuestion = [&](const std::string&) {
    // The read waits in its save dialog; a press there (locked or not) starts nothing.
    for (const char* name : {"Read", "GetIdent", "EreaseChip", "WriteChipButton"}) button(name)->click();
  };
  run("Read");
  // Events queued by the clicks are handled here, so an operation they had started would show as
  // running.
  QCoreApplication::processEvents();
  EXPECT_FALSE(window->operationRunning());
  EXPECT_EQ(logLines(), lines({"", "+++ Начало чтения чипа.", "  Операция чтения отменена пользователем!", "",
                               "--- Окончание чтения чипа."}));
  // Only the read's own save question was asked; the other presses opened nothing.
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{"save"});
}

using EraseTest = WindowTest;

TEST_F(EraseTest, ErasesAndChecksTheChip) {
  insertChip(8192, 0x97, 0x02, 0x00);
  run("EreaseChip");
  EXPECT_EQ(logLines(), lines({"", "+++ Начало стирания чипа.", "  Чип определен: TEST2764. Объем: 8192 байт(а).",
                               "  Производится стирание", "  Чип может потребовать выдержку до 10 секунд.",
                               "  Процедура стирания окончена. Проверяется чистота стирания.",
                               "  Чип стерт успешно", "--- Окончание стирания чипа."}));
  // A successful erase leaves every byte at FFh.
  EXPECT_EQ(programmer.model().chipContents(), std::vector<std::uint8_t>(8192, 0xFF));
  EXPECT_TRUE(controlsEnabled());
}

// One erase fault, with the last log line and the error box it must produce.
struct EraseFailure {
  const char* name;
  Fault fault;
  const char* lastLine;  // the line before the closing one
  const char* box;       // the error box shown, if any
  // Gives gtest the case name in failure messages instead of a byte dump of the struct.
  friend void PrintTo(const EraseFailure& f, std::ostream* out) { *out << f.name; }
};

class EraseFailureTest : public WindowTest, public ::testing::WithParamInterface<EraseFailure> {};

TEST_P(EraseFailureTest, EndsTheOperationAndFreesTheWindow) {
  const EraseFailure& c = GetParam();
  insertChip(8192, 0x97, 0x02, 0x00);
  programmer.model().setFaults(FaultPlan{1, {c.fault}});
  run("EreaseChip");
  const QStringList log = logLines();
  // At least two lines are needed before reading the line before the last.
  ASSERT_GE(log.size(), 2);
  EXPECT_EQ(log[log.size() - 2], QString::fromUtf8(c.lastLine));
  EXPECT_EQ(log.last(), QString::fromUtf8("--- Окончание стирания чипа."));
  // A null `box` means no dialog may be asked.
  EXPECT_EQ(dialogs.asked, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
  EXPECT_TRUE(controlsEnabled());
}

// The naming function turns each case's `name` into the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    Faults, EraseFailureTest,
    ::testing::Values(
        EraseFailure{"BytesLeftProgrammed", {FaultKind::StuckBytes, 1, 3}, "  Чип имеет: 3 не стертых байт(а)", nullptr},
        EraseFailure{"EraseRefused", {FaultKind::RefuseCommand, 2, 0}, "  Чип может потребовать выдержку до 10 секунд.",
                     "error: Команду _EraseChip не принято"},
        EraseFailure{"EraseReportsFailure", {FaultKind::FailStatus, 1, 0},
                     "  Чип может потребовать выдержку до 10 секунд.", "error: Error Erase"}),
    [](const ::testing::TestParamInfo<EraseFailure>& p) { return std::string(p.param.name); });

using WriteTest = WindowTest;

TEST_F(WriteTest, SmallerFileAskedAboutThenTheRightOneIsWrittenAfterAnErase) {
  const std::string small = (dir / "small.bin").string();
  const std::string image = (dir / "image.bin").string();
  writeFile(small, 100, 0x00);
  writeFile(image, 8192, 0x3C);
  // The open names are used in order: the small file first, then the image.
  dialogs.openNames = {small, image};
  dialogs.confirmAnswers = {true};
  bool enabledDuring = true;
  // The flag is &&-ed at each question, so it ends false if the controls were locked at any
  // question.
  dialogs.onQuestion = [&](const std::string&) { enabledDuring = enabledDuring && controlsEnabled(); };
  run("WriteChipButton");
  EXPECT_EQ(withoutDurations(logLines()),
            lines({"", "+++ Начало записи чипа.", "  Чип определен: TEST2764. Объем: 8192 байт(а).",
                   "  Размер файла меньше размера чипа!", "  Чип требует стирание.", "",
                   "+++ Начало стирания чипа.", "  Чип определен: TEST2764. Объем: 8192 байт(а).",
                   "  Производится стирание", "  Чип может потребовать выдержку до 10 секунд.",
                   "  Процедура стирания окончена. Проверяется чистота стирания.", "  Чип стерт успешно",
                   "  Чип записывается подождите...", "  Чип записан за: N секунд.",
                   "  Проверяется правильность записи.", "  Чип записан без ошибок.",
                   "--- Окончание записи чипа."}));
  // The scripted answers record an open, the size question, and a second open; the chip then holds
  // the image's 3Ch bytes.
  EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"open", "confirm: Размер файла меньше размера чипа!", "open"}));
  EXPECT_EQ(programmer.model().chipContents(), std::vector<std::uint8_t>(8192, 0x3C));
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(controlsEnabled());
}

TEST_F(WriteTest, CancelInTheSizeQuestionGivesUpTheWrite) {
  const std::string large = (dir / "large.bin").string();
  // 8193 bytes is one more than the chip holds, so the "larger" question is asked, and Cancel
  // gives up the write.
  writeFile(large, 8193, 0x00);
  dialogs.openNames = {large};
  dialogs.confirmAnswers = {false};
  run("WriteChipButton");
  EXPECT_EQ(logLines(), lines({"", "+++ Начало записи чипа.", "  Чип определен: TEST2764. Объем: 8192 байт(а).",
                               "  Размер файла больше размера чипа!", "  Операция записи отменена пользователем!",
                               "--- Окончание записи чипа."}));
  // The chip is still blank, so nothing was written.
  EXPECT_EQ(programmer.model().chipContents(), std::vector<std::uint8_t>(8192, 0xFF));
  EXPECT_TRUE(controlsEnabled());
}

// "Проверять чистоту" with "Не стирать": the chip is read first, and a byte
// that is not FFh stops the write before anything is programmed; unticked,
// the same write goes on over it.
TEST_F(WriteTest, CheckBlankTickedStopsAWriteWithoutEraseOnADirtyChip) {
  insertChip(8192, 0x97, 0x02);
  // One byte at 1234h is set to 5Ah, and the log must quote that address and value.
  programmer.model().loadChip(0x1234, std::vector<std::uint8_t>{0x5A});
  const std::string image = file("image.bin", std::vector<std::uint8_t>(8192, 0x00));
  checkBox("CheckBoxNotErase")->setChecked(true);
  checkBox("CheckBoxClear")->setChecked(true);
  dialogs.openNames = {image};
  run("WriteChipButton");
  EXPECT_EQ(logLines(), lines({"", "+++ Начало записи чипа.", "  Чип определен: TEST2764. Объем: 8192 байт(а).",
                               "  Проверяется чистота чипа перед записью.",
                               "  Чип не чист: по адресу 01234h байт 5Ah, а не FFh. Запись не начата.",
                               "--- Окончание записи чипа."}));
  std::vector<std::uint8_t> held(8192, 0xFF);
  held[0x1234] = 0x5A;
  // The chip is unchanged apart from the byte that was loaded, so nothing was programmed.
  EXPECT_EQ(programmer.model().chipContents(), held);

  // With the check unticked, the same write goes on over the 5Ah byte, and the chip ends all
  // zeros.
  checkBox("CheckBoxClear")->setChecked(false);
  dialogs.openNames = {image};
  run("WriteChipButton");
  EXPECT_TRUE(logLines().contains("  Чип записан без ошибок.")) << logLines().join('\n').toStdString();
  EXPECT_EQ(programmer.model().chipContents(), std::vector<std::uint8_t>(8192, 0x00));
}

using FailureDialogFlowTest = WindowTest;

TEST_F(FailureDialogFlowTest, WaitAgainLetsALateAnswerThrough) {
  // The identify answer (the second transfer) comes after 30 s: past the first
  // deadline, within the second.
  programmer.model().setFaults(FaultPlan{1, {Fault{FaultKind::Stall, 2, 30000}}});
  // One WaitAgain answer is enough, since the late answer arrives within the second wait.
  dialogs.failureAnswers = {FailureChoice::WaitAgain};
  run("GetIdent");
  // The failure entry records the dialog's two texts, joined by a bar.
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{
                               "failure: Из USB не считано :16 байт! | Ошибка приема ответа от программатора!"});
  EXPECT_EQ(logLines(), lines({"", "+++ Начало определения чипа.", "  TEST2764. Объем: 8192 байт(а).",
                               "--- Окончание определения чипа."}));
  EXPECT_TRUE(controlsEnabled());
}

TEST_F(FailureDialogFlowTest, EndStopsTheRunWithoutAClosingLine) {
  programmer.model().setFaults(FaultPlan{1, {Fault{FaultKind::Stall, 2, 0}}});
  // End stops the run: programEnded fires once with UserEnded, and the log has only its opening
  // lines.
  dialogs.failureAnswers = {FailureChoice::End};
  QSignalSpy ended(window.get(), &MainWindow::programEnded);
  run("GetIdent");
  ASSERT_EQ(ended.size(), 1);
  EXPECT_EQ(ended[0][0].toInt(), exit_code::UserEnded);
  EXPECT_EQ(logLines(), lines({"", "+++ Начало определения чипа."}));
  // The run ended there on purpose: the stalled answer stays unread.
  programmer.model().endOfSession();
  // endOfSession counts answers the program never read, and the stalled answer is the single one
  // reported.
  EXPECT_EQ(programmer.model().takeViolations(), std::vector<std::string>{"1 answer(s) left unread at the end"});
}

TEST_F(FailureDialogFlowTest, FatalErrorShowsItsBoxThenEndsTheRun) {
  // Opening the chip table fails, so identifying shows the fatal box and then ends the run with
  // the Fatal code.
  table.setOpenFails(true);
  QSignalSpy ended(window.get(), &MainWindow::programEnded);
  run("GetIdent");
  ASSERT_EQ(ended.size(), 1);
  EXPECT_EQ(ended[0][0].toInt(), exit_code::Fatal);
  EXPECT_EQ(dialogs.asked, std::vector<std::string>{
                               "fatal: Ошибка при открытии базы данных чипов!\n\rПрограмма будет аварийно завершена."});
}

}  // namespace
}  // namespace brennik::gui::testing
