// Comparing the chip with a file: the verify operation, the mismatch report
// a write's verification leaves, and a chip chosen by hand.
#include <gtest/gtest.h>

#include <fstream>

#include "brennik/tests/core/session_fixture.h"

namespace brennik::test {
namespace {

using programmer_emu::FaultKind;

// Its write codes ("2" with type 255) send no erase, as the erase cases in write_test show.
class VerifyTest : public SessionTest {
 protected:
  // A 64K EPROM (8192 bytes) that needs no erase before a write.
  static ChipRow smallEprom() { return {0x1F, 0x5D, "SMALL", "64K", "0", "2", "255"}; }
};

TEST_F(VerifyTest, AnEqualFileMatchesAndTheChipIsNotWritten) {
  useChip(smallEprom());
  const auto bytes = pattern(8192);
  // The chip already holds the file's bytes, so the verify finds no difference.
  model.loadChip(0, bytes);
  ui.openFiles.push_back(image("same.bin", bytes));
  EXPECT_TRUE(programmer.verify());
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(log.lines, (std::vector<std::string>{"", "+++ Начало проверки чипа.",
                                                 "  Чип определен: SMALL. Объем: 8192 байт(а).",
                                                 "  Чип сравнивается с файлом: \"" + path("same.bin") + "\".",
                                                 "  Чип совпадает с файлом.", "--- Окончание проверки чипа."}));
  // 0xB0 is taken as the first byte of a write command; verifying must only read.
  for (const auto& command : commands()) EXPECT_NE(command[0], 0xB0) << "a write command was sent";
  const OperationReport& report = programmer.lastReport();
  EXPECT_EQ(report.operation, "verify");
  ASSERT_TRUE(report.chip);
  EXPECT_EQ(report.chip->code, "1F5D");
  ASSERT_TRUE(report.mismatches && report.checksums);
  EXPECT_EQ(report.mismatches->count(), 0U);
  ImageChecksums expected;
  expected.update(bytes);
  // The report's digest is compared with that of the file's bytes, which here equal the chip's.
  EXPECT_EQ(report.checksums->sha256(), expected.sha256());
}

TEST_F(VerifyTest, AnUnequalFileIsReportedByAddressAndDirection) {
  useChip(smallEprom());
  auto bytes = pattern(8192);
  model.loadChip(0, bytes);
  // The file, not the chip, is changed: the file plays the written side of each Mismatch and the
  // chip the read side.
  bytes[0x0010] = static_cast<std::uint8_t>(bytes[0x0010] ^ 0x01);  // the chip holds a 1 more (or less)
  // pattern gives (0x1FFF × 31) ^ (0x1FFF >> 9) = E1h ^ 0Fh = EEh there, so zeroing it makes a
  // real difference.
  bytes[0x1FFF] = 0x00;
  ui.openFiles.push_back(image("other.bin", bytes));
  EXPECT_TRUE(programmer.verify());
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  EXPECT_EQ(log.lines.end()[-2], "  Чип отличается от файла в: 2 байт(ах).");
  const MismatchReport& m = *programmer.lastReport().mismatches;
  EXPECT_EQ(m.count(), 2U);
  EXPECT_EQ(m.first(), 0x0010U);
  EXPECT_EQ(m.last(), 0x1FFFU);
  ASSERT_EQ(m.kept().size(), 2U);
  // The second kept entry is the file's 00h against the chip's EEh at the last address.
  EXPECT_EQ(m.kept()[1], (Mismatch{0x1FFF, 0x00, pattern(8192)[0x1FFF]}));
}

TEST_F(VerifyTest, AFileOfTheWrongSizeIsNotCompared) {
  useChip(smallEprom());
  ui.openFiles.push_back(image("small.bin", pattern(4096)));
  EXPECT_TRUE(programmer.verify());
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  // The confirm queue is empty, so the scripted answer is No and the verify is cancelled without a
  // mismatch report.
  EXPECT_EQ(ui.questions, std::vector<std::string>{"Размер файла меньше размера чипа!"});
  EXPECT_EQ(log.lines.end()[-2], "  Операция проверки отменена пользователем!");
  EXPECT_FALSE(programmer.lastReport().mismatches);
}

// Bits flipped on their way back tell the direction by what was written:
// a 0 read as 1 was not programmed, a 1 read as 0 was not erased.
TEST_F(VerifyTest, AWriteWithFlippedBitsReportsWhereAndWhichWay) {
  struct Case {
    std::uint8_t fileByte;
    std::uint64_t notProgrammed;
    std::uint64_t notErased;
  };
  // Fault block numbers run over the whole session, not per write, so each case shifts its two
  // faults past the blocks already read.
  std::uint32_t dataInBlocks = 0;  // counted over the session
  for (const Case c : {Case{0x00, 2, 0}, Case{0xFF, 0, 2}}) {
    useChip(smallEprom());
    // The verification's two blocks are the only data-in blocks of a write.
    model.setFaults({3, {{FaultKind::FlipBits, dataInBlocks + 1, 1}, {FaultKind::FlipBits, dataInBlocks + 2, 1}}});
    dataInBlocks += 2;
    ui.openFiles.push_back(image("fill.bin", std::vector<std::uint8_t>(8192, c.fileByte)));
    // Cleared so that end()[-2] is this write's own result line.
    log.lines.clear();
    EXPECT_TRUE(programmer.write(false));
    EXPECT_FALSE(programmer.lastOperationSucceeded());
    EXPECT_EQ(log.lines.end()[-2], "  Чип имеет: 2 ошибок(у/и)");
    const MismatchReport& m = *programmer.lastReport().mismatches;
    EXPECT_EQ(m.count(), 2U);
    EXPECT_LT(*m.first(), 4096U);
    EXPECT_GE(*m.last(), 4096U);
    // A file of 00h turns each flip into a 0 read as 1 (not programmed); a file of FFh turns it
    // into a 1 read as 0 (not erased).
    EXPECT_EQ(m.notProgrammedBits(), c.notProgrammed);
    EXPECT_EQ(m.notErasedBits(), c.notErased);
  }
}

TEST_F(VerifyTest, WritingOverANonBlankChipWithoutEraseSaysTheChipWantsAnErase) {
  // The chip is filled with 0Fh and written with F0h without an erase; since the chip cannot set
  // bits back to 1, every byte reads 00h, and each byte's four high bits count as not erased: 8192
  // × 4 = 32768.
  useChip(smallEprom(), 0x0F);
  ui.openFiles.push_back(image("high.bin", std::vector<std::uint8_t>(8192, 0xF0)));
  EXPECT_TRUE(programmer.write(true));
  const MismatchReport& m = *programmer.lastReport().mismatches;
  EXPECT_EQ(m.count(), 8192U);
  EXPECT_EQ(m.first(), 0U);
  EXPECT_EQ(m.last(), 8191U);
  EXPECT_EQ(m.notErasedBits(), 8192U * 4);
  EXPECT_EQ(m.notProgrammedBits(), 0U);
  EXPECT_EQ(m.kept().size(), MismatchReport::KeptLimit);
  const auto text = m.lines();
  EXPECT_EQ(text.front(), "различающихся байт: 8192, первый по адресу 00000, последний по адресу 01FFF");
  EXPECT_EQ(text[1], "  00000: записано F0, считано 00");
  // The line after the shown entries counts the rest: 8192 − 8176 means ShownLimit is 16 here.
  EXPECT_EQ(text[1 + MismatchReport::ShownLimit], "  ... и ещё 8176");
  EXPECT_EQ(text.back(), "не стёрто: бит, прочитанных как 0 там, где записана 1: 32768 (чип нужно стереть)");
}

TEST_F(VerifyTest, AChipChosenByHandIsUsedWhateverItAnswers) {
  useChip(smallEprom());
  table.add(MemoryChipTable::Chip("1E64", "AT28C64B", "64K", "0", "0", "0xFD00"));
  // The hand-chosen record wins even though the chip still answers 1F 5D, as the logged codes
  // show.
  programmer.setChipByHand(std::string("1E64"));
  EXPECT_TRUE(programmer.identify());
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "", "+++ Начало определения чипа.",
                           "  Считаны коды: \"00 00 00 00 00 1F 5D 00 00 00 00 00 00 00 00 00\"",
                           "  Чип выбран вручную: AT28C64B. Объем: 8192 байт(а).", "  AT28C64B. Объем: 8192 байт(а).",
                           "--- Окончание определения чипа."}));
  // The record's type text "0xFD00" is read as hex.
  EXPECT_EQ(programmer.currentChip().Type, 0xFD00);

  programmer.setChipByHand(std::string("ABCD"));
  log.lines.clear();
  EXPECT_TRUE(programmer.identify());
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  // A code missing from the table fails the identify rather than falling back to the chip's
  // answer.
  EXPECT_EQ(log.lines.end()[-2], "  Чип с кодом ABCD в таблице не найден!");
}

// The window offers the table's records after "Чип не определен!".
class ChoosingInteraction final : public Interaction {
 public:
  FailureChoice transferFailed(const std::string&, const std::string&) override { return FailureChoice::End; }
  void fatal(const std::string&) override {}
  void error(const std::string&) override {}
  bool confirm(const std::string&) override { return false; }
  std::optional<std::string> chooseSaveFile() override { return std::nullopt; }
  std::optional<std::string> chooseOpenFile() override { return std::nullopt; }
  // Tells the programmer this window can offer the table's records after an unknown chip.
  bool offersChipChoice() const override { return true; }
  // Keeps the offered list for the test and returns whatever `answer` holds at the time.
  std::optional<std::string> chooseChip(const std::vector<ChipChoice>& records) override {
    offered = records;
    return answer;
  }
  std::vector<ChipChoice> offered;
  std::optional<std::string> answer;
};

TEST_F(VerifyTest, AnUnknownChipCanBeChosenFromTheTableForThisOperation) {
  useChip(smallEprom());
  // IDs 99 99 are not in the table, so identify cannot find the chip and offers a choice.
  model.insertChip({8192, 0x99, 0x99, programmer_emu::IdPlace::Bytes5And6, 0xFF});
  table.add(MemoryChipTable::Chip("1E64", "AT28C64B", "64K", "0", "0", "0xFD00"));
  ChoosingInteraction choosing;
  Programmer window{pipes, table, choosing, log, clock, files};
  choosing.answer = "1E64";
  EXPECT_TRUE(window.identify());
  EXPECT_TRUE(window.lastOperationSucceeded());
  // Both table records are offered, in the order they were added: the useChip record first, then
  // AT28C64B.
  ASSERT_EQ(choosing.offered.size(), 2U);
  EXPECT_EQ(choosing.offered[1].name, "AT28C64B");
  EXPECT_EQ(choosing.offered[1].size, "64K");
  EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "  Чип не определен!"), log.lines.end());
  EXPECT_EQ(log.lines.end()[-3], "  Чип выбран вручную: AT28C64B. Объем: 8192 байт(а).");

  // With no answer the choice is dropped and the identify fails again: a choice applies to one
  // operation only.
  choosing.answer.reset();  // the user gives up: the next operation is as before
  EXPECT_TRUE(window.identify());
  EXPECT_FALSE(window.lastOperationSucceeded());
}

}  // namespace
}  // namespace brennik::test
