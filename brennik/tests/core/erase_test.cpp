// Erasing: the set-up by Type and tErase, the wait for the end, the blank check.
#include <gtest/gtest.h>

#include "brennik/tests/core/session_fixture.h"

namespace brennik::test {
namespace {

using programmer_emu::FaultKind;

// Drops the blank line, the opening "+++" line and the identification line from the start, and the
// closing "---" line from the end. What remains is only what the erase itself logged, so the log
// must hold at least four lines.
class EraseTest : public SessionTest {
 protected:
  std::vector<std::string> between() const { return {log.lines.begin() + 3, log.lines.end() - 1}; }
};

TEST_F(EraseTest, ErasesAndChecksTheChip) {
  // The row reads: codes 01 and 20, name, size text, tErase, tWrite, Type. "1M" is a capacity in
  // bits, which gives the 131072 bytes in the log.
  useChip({0x01, 0x20, "Am29F010", "1M", "4", "1", "255"}, 0x00);
  EXPECT_TRUE(programmer.erase());
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "", "+++ Начало стирания чипа.", "  Чип определен: Am29F010. Объем: 131072 байт(а).",
                           "  Производится стирание", "  Чип может потребовать выдержку до 10 секунд.",
                           "  Процедура стирания окончена. Проверяется чистота стирания.", "  Чип стерт успешно",
                           "--- Окончание стирания чипа."}));
  // Every byte of the 131072 now reads 0xFF, the value the blank check looks for.
  EXPECT_EQ(model.chipContents(), std::vector<std::uint8_t>(131072, 0xFF));
}

TEST_F(EraseTest, RefusesChipsItHasNoSetUpForBeforeSendingAnything) {
  struct Case {
    ChipRow chip;
    std::vector<std::string> lines;
  };
  // Each row is one chip that identifies but that erase will not start. Traced from the lines:
  // tErase 5 with either of the first two Types, or with 1M and the third Type, gets no known
  // wait. tErase 0 stops before "Производится стирание". tErase 7 with Type 255 matches no
  // algorithm.
  const Case cases[] = {
      {{0x1E, 0x64, "X", "64K", "5", "0", "64768"},
       {"  Производится стирание", "  ВРЕМЯ ОЖИДАНИЯ окончания стирания не известно!!!"}},
      {{0x1E, 0x64, "X", "64K", "5", "0", "65024"},
       {"  Производится стирание", "  ВРЕМЯ ОЖИДАНИЯ окончания стирания не известно!!!"}},
      {{0x1E, 0x64, "X", "1M", "5", "0", "64512"},
       {"  Производится стирание", "  Размер чипа не понятен!", "  ВРЕМЯ ОЖИДАНИЯ окончания стирания не известно!!!"}},
      {{0x1E, 0x64, "X", "64K", "0", "0", "64768"}, {"  Алгоритм стирания чипа не известен!"}},
      {{0x1E, 0x64, "X", "64K", "7", "0", "255"},
       {"  Производится стирание", "  Алгоритм стирания не подходит под известные!"}},
  };
  for (const Case& c : cases) {
    useChip(c.chip, 0x00);
    // Counted before the call, so that the +1 checked below can only be the identify command that
    // erase sends itself.
    const std::size_t sentBefore = commands().size();
    log.lines.clear();
    // The call still returns true; the refusal shows only in lastOperationSucceeded and the log.
    EXPECT_TRUE(programmer.erase());
    EXPECT_FALSE(programmer.lastOperationSucceeded());
    EXPECT_EQ(between(), c.lines) << c.chip.type << " " << c.chip.tErase;
    EXPECT_EQ(commands().size(), sentBefore + 1);  // identify only
    // The chip was filled with 0x00 by useChip, so an unchanged first byte shows nothing was
    // erased.
    EXPECT_EQ(model.chipContents()[0], 0x00);
  }
}

TEST_F(EraseTest, BytesThatWillNotEraseAreCounted) {
  useChip({0x01, 0x20, "X", "1M", "4", "1", "255"}, 0x00);
  // Seed 11 and one StuckBytes fault with count 3, the plan that prints as "stuck@1:3". Three
  // bytes keep their value, and the blank check reports that count.
  model.setFaults({11, {{FaultKind::StuckBytes, 1, 3}}});
  EXPECT_TRUE(programmer.erase());
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  // The line just before the closing "---" line is the verdict of the blank check.
  EXPECT_EQ(log.lines[log.lines.size() - 2], "  Чип имеет: 3 не стертых байт(а)");
}

// Each fault is counted from the run's start: refusing the second command hits the erase command,
// and refusing the third hits the blank check's read. commandsSent is how many commands reached
// the model, refused ones included.
TEST_F(EraseTest, ProgrammerFailuresStopTheErase) {
  struct Case {
    FaultKind kind;
    std::uint32_t when;
    std::vector<std::string> errors;
    std::string lastLine;
    std::size_t commandsSent;
  };
  const Case cases[] = {
      {FaultKind::RefuseCommand, 2, {"Команду _EraseChip не принято"}, "  Чип может потребовать выдержку до 10 секунд.", 2},
      {FaultKind::FailStatus, 1, {"Error Erase"}, "  Чип может потребовать выдержку до 10 секунд.", 2},
      {FaultKind::RefuseCommand, 3, {"Команду _BurstRead не принято"},
       "  Процедура стирания окончена. Проверяется чистота стирания.", 3},
      {FaultKind::FailStatus, 2, {}, "  Чип рапортует \"Операция чтения не успешна!\" ", 3},
  };
  for (const Case& c : cases) {
    // A fresh model, table, interaction and log per case, so that no case's fault plan or command
    // log carries into the next.
    programmer_emu::ProgrammerModel device{clock};
    programmer_emu::EmulatedPipes devicePipes{device, clock};
    MemoryChipTable chips;
    chips.add(MemoryChipTable::Chip("0120", "X", "1M", "4", "1", "255"));
    // 131072 bytes under codes 01 20 agree with the table's "0120" and "1M", so identify succeeds
    // and erase proceeds.
    device.insertChip({131072, 0x01, 0x20});
    device.setFaults({1, {{c.kind, c.when, 0}}});
    ScriptedInteraction answers{clock};
    RecordingLog lines;
    Programmer session{devicePipes, chips, answers, lines, clock, files};
    EXPECT_TRUE(session.erase());
    EXPECT_FALSE(session.lastOperationSucceeded());
    // The second failed status comes during the blank check; it opens no error dialog and is
    // reported only in the log line.
    EXPECT_EQ(answers.errors, c.errors);
    EXPECT_EQ(lines.lines[lines.lines.size() - 2], c.lastLine);
    EXPECT_EQ(device.commandLog().size(), c.commandsSent);
  }
}

TEST_F(EraseTest, TheEraseStatusGetsTwiceTheUsualWait) {
  useChip({0x01, 0x20, "X", "1M", "4", "1", "255"});
  // ManualClock moves only as far as the session waits, so the elapsed time below is exactly the
  // paced 15000 ms, with no failure shown to the user.
  model.setPacing({0, Millis{15000}});  // longer than a 10 s answer deadline, within 20 s
  const Millis start = clock.now();
  EXPECT_TRUE(programmer.erase());
  EXPECT_TRUE(ui.failures.empty());
  EXPECT_EQ(clock.now() - start, Millis{15000});
}

}  // namespace
}  // namespace brennik::test
