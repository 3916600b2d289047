// Writing a file into the chip: choosing the file, the set-up by Type,
// erasing first where asked, and verifying.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>

#include "brennik/core/exit_codes.h"
#include "brennik/core/program_end.h"
#include "brennik/tests/core/session_fixture.h"

namespace brennik::test {
namespace {

using programmer_emu::FaultKind;

class WriteTest : public SessionTest {
 protected:
  // Skips the first three log lines (the empty line, the opening line and the identified-chip
  // line) and the closing one; it needs at least four lines.
  std::vector<std::string> between() const { return {log.lines.begin() + 3, log.lines.end() - 1}; }
};

TEST_F(WriteTest, ErasesFirstWritesAndVerifies) {
  // Size "1M" gives 131072 bytes; the chip starts all 00h, so only an erase lets the F0h-style
  // pattern bytes be written.
  useChip({0x01, 0x20, "Am29F010", "1M", "4", "1", "255"}, 0x00);
  const auto bytes = pattern(131072);
  ui.openFiles.push_back(image("image.bin", bytes));
  EXPECT_TRUE(programmer.write(false));
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  // The erase runs inside the write, with its own opening and closing brackets, before writing and
  // verifying.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "", "+++ Начало записи чипа.", "  Чип определен: Am29F010. Объем: 131072 байт(а).",
                           "  Чип требует стирание.", "", "+++ Начало стирания чипа.",
                           "  Чип определен: Am29F010. Объем: 131072 байт(а).", "  Производится стирание",
                           "  Чип может потребовать выдержку до 10 секунд.",
                           "  Процедура стирания окончена. Проверяется чистота стирания.", "  Чип стерт успешно",
                           "  Чип записывается подождите...", "  Чип записан за: 0 секунд.",
                           "  Проверяется правильность записи.", "  Чип записан без ошибок.",
                           "--- Окончание записи чипа."}));
  EXPECT_EQ(model.chipContents(), bytes);
  EXPECT_TRUE(ui.questions.empty());
}

TEST_F(WriteTest, ErasesOnlyWhenTheWriteCodeAsksAndTheBoxAllows) {
  struct Case {
    ChipRow chip;
    bool doNotErase;
    bool erases;
  };
  // Going by the rows: write code "3" with type 255 erases unless doNotErase is set; codes "1"
  // with type 64512 (FC00h), "2" and "129" send no erase.
  const Case cases[] = {
      {{0x1F, 0x5D, "X", "512K", "5", "1", "64512"}, false, false},
      {{0x1F, 0x5D, "X", "512K", "4", "2", "255"}, false, false},
      {{0x1F, 0x5D, "X", "512K", "4", "3", "255"}, true, false},
      {{0x1F, 0x5D, "X", "512K", "4", "3", "255"}, false, true},
      {{0x1F, 0x5D, "X", "512K", "4", "129", "255"}, false, false},
  };
  for (const Case& c : cases) {
    useChip(c.chip);
    // 65536 bytes is the size "512K" gives; FFh needs no programming either way.
    ui.openFiles.push_back(image("blank.bin", std::vector<std::uint8_t>(65536, 0xFF)));
    const std::size_t before = commands().size();
    log.lines.clear();
    EXPECT_TRUE(programmer.write(c.doNotErase));
    EXPECT_TRUE(programmer.lastOperationSucceeded()) << c.chip.tWrite;
    // The model's command log spans every case, so only this write's commands are counted: 3
    // without an erase, 6 with.
    EXPECT_EQ(commands().size() - before, c.erases ? 6U : 3U) << c.chip.type << " tWrite " << c.chip.tWrite;
    EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "  Чип требует стирание."), c.erases ? 1 : 0);
  }
}

// "Проверять чистоту": a write that does not erase first reads the chip
// and programs only a blank one; a write that erases is as without it.
TEST_F(WriteTest, TheBlankCheckStopsAWriteWithoutEraseAtTheFirstByteNotFF) {
  const ChipRow erasing{0x01, 0x20, "Am29F010", "1M", "4", "1", "255"};   // its write erases first
  // Type 64512 with write code "0" erases for no setting, so its blank check runs even with
  // doNotErase false.
  const ChipRow flash{0x1F, 0x5D, "AT29C512", "512K", "5", "0", "64512"};  // its write never erases
  struct Case {
    const char* name;
    ChipRow chip;
    bool doNotErase;
    bool check;
    std::optional<std::uint32_t> dirtyAt;  // one byte 00h there; else the chip is blank
    std::vector<std::string> check_lines;  // the lines between "Чип определен" and the write's own
    bool written;
  };
  const std::string checking = "  Проверяется чистота чипа перед записью.";
  const Case cases[] = {
      {"no erase, blank", erasing, true, true, std::nullopt, {checking, "  Чип чист."}, true},
      {"no erase, dirty", erasing, true, true, 0x1ABCD,
       {checking, "  Чип не чист: по адресу 1ABCDh байт 00h, а не FFh. Запись не начата."}, false},
      {"never erases, dirty first byte", flash, false, true, 0,
       {checking, "  Чип не чист: по адресу 00000h байт 00h, а не FFh. Запись не начата."}, false},
      {"erases first: no check", erasing, false, true, 0x10, {}, true},
      {"unticked: as before", flash, false, false, 0x10, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useChip(c.chip);
    // Size "1M" is 131072 bytes, and the other row's "512K" is 65536.
    const std::uint32_t size = c.chip.size == std::string("1M") ? 131072 : 65536;
    // The chip is filled with FFh by default, so this leaves exactly one byte that is not blank.
    if (c.dirtyAt) model.loadChip(*c.dirtyAt, std::vector<std::uint8_t>{0x00});
    // All 00h: programmed over a dirty chip too, it still verifies.
    std::vector<std::uint8_t> bytes(size, 0x00);
    ui.openFiles.push_back(image("image.bin", bytes));
    log.lines.clear();
    programmer.checkBlankBeforeWrite(c.check);
    EXPECT_TRUE(programmer.write(c.doNotErase));
    EXPECT_EQ(programmer.lastOperationSucceeded(), c.written);
    const auto& lines = log.lines;
    const auto wrote = std::find(lines.begin(), lines.end(), "  Чип записывается подождите...");
    EXPECT_EQ(wrote != lines.end(), c.written);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), checking), c.check_lines.empty() ? 0 : 1);
    if (!c.check_lines.empty()) {
      const auto at = std::find(lines.begin(), lines.end(), checking);
      // The slice starts at the check line and is clipped to the log's end, so a shorter log
      // cannot be read past its end.
      EXPECT_EQ(std::vector<std::string>(at, at + static_cast<long>(std::min<std::size_t>(
                                                     c.check_lines.size(), static_cast<std::size_t>(lines.end() - at)))),
                c.check_lines);
    }
    if (!c.written) {
      EXPECT_EQ(lines.back(), "--- Окончание записи чипа.");
      // Nothing was programmed: the chip holds what it held.
      std::vector<std::uint8_t> held(size, 0xFF);
      // Every unwritten case sets dirtyAt, so the dereference holds here.
      held[*c.dirtyAt] = 0x00;
      EXPECT_EQ(model.chipContents(), held);
    } else {
      EXPECT_EQ(model.chipContents(), bytes);
    }
  }
  // Resets the option on the fixture's programmer after the last case.
  programmer.checkBlankBeforeWrite(false);
}

TEST_F(WriteTest, UnknownAlgorithmsWriteNothing) {
  // Write code "5" is unknown and logs both lines; type 4660 (1234h) with code "1" logs only the
  // type line.
  const std::pair<ChipRow, std::vector<std::string>> cases[] = {
      {{0x1F, 0x5D, "X", "512K", "0", "5", "255"},
       {"  Алгоритм записи чипа не известен!", "  Алгоритм для данного типа чипов не известен!!!"}},
      {{0x1F, 0x5D, "X", "512K", "0", "1", "4660"}, {"  Алгоритм для данного типа чипов не известен!!!"}},
  };
  for (const auto& [chip, lines] : cases) {
    useChip(chip);
    ui.openFiles.push_back(image("image.bin", std::vector<std::uint8_t>(65536, 0)));
    const std::size_t before = commands().size();
    log.lines.clear();
    EXPECT_TRUE(programmer.write(false));
    EXPECT_EQ(std::vector<std::string>(log.lines.begin() + 3, log.lines.end() - 1), lines);
    // Only identify's command was sent: nothing reached the chip.
    EXPECT_EQ(commands().size() - before, 1U);
  }
}

TEST_F(WriteTest, FileSizeQuestionsLetTheUserChooseAgainOrCancel) {
  useChip({0x1F, 0x5D, "X", "512K", "0", "2", "255"});
  const std::string larger = image("larger.bin", std::vector<std::uint8_t>(65537, 0));
  const std::string smaller = image("smaller.bin", std::vector<std::uint8_t>(100, 0));
  const std::string empty = image("empty.bin", {});
  const std::string right = image("right.bin", std::vector<std::uint8_t>(65536, 0x11));

  // Larger: logged before its question; OK chooses again. Smaller: after it.
  ui.openFiles = {larger, smaller, right};
  // Both questions get OK, which means choosing another file; the third file fits and is written.
  ui.confirms = {true, true};
  EXPECT_TRUE(programmer.write(false));
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(ui.questions, (std::vector<std::string>{"Размер файла больше размера чипа!", "Размер файла меньше размера чипа!"}));
  EXPECT_EQ(log.lines[3], "  Размер файла больше размера чипа!");
  EXPECT_EQ(log.lines[4], "  Размер файла меньше размера чипа!");
  EXPECT_EQ(log.lines[5], "  Чип записывается подождите...");

  const std::vector<std::string> cancelled{"  Операция записи отменена пользователем!"};
  struct Case {
    std::deque<std::string> files;
    std::deque<bool> confirms;
    std::vector<std::string> lines;
  };
  // An empty file counts as smaller; with an empty file or confirm queue the scripted dialogs
  // answer cancel or No, and a missing file is logged without any size question.
  const Case cases[] = {
      {{larger}, {false}, {"  Размер файла больше размера чипа!", cancelled[0]}},
      {{smaller}, {false}, {"  Размер файла меньше размера чипа!", cancelled[0]}},
      {{empty}, {true}, {"  Размер файла меньше размера чипа!", cancelled[0]}},
      {{}, {}, cancelled},
      {{larger}, {true}, {"  Размер файла больше размера чипа!", cancelled[0]}},
      {{path("missing.bin")}, {}, {"  Файл не найден: \"" + path("missing.bin") + "\"!", cancelled[0]}},
  };
  for (const Case& c : cases) {
    ui.openFiles = c.files;
    ui.confirms = c.confirms;
    const std::size_t before = commands().size();
    log.lines.clear();
    EXPECT_TRUE(programmer.write(false));
    EXPECT_FALSE(programmer.lastOperationSucceeded());
    EXPECT_EQ(between(), c.lines);
    // Each cancelled write sends only its identify command.
    EXPECT_EQ(commands().size() - before, 1U);
  }
}

TEST_F(WriteTest, VerificationCountsBytesThatDiffer) {
  // The chip cannot set bits back to 1: two bytes already 00 stay 00.
  useChip({0x1F, 0x5D, "X", "512K", "0", "2", "255"});
  const std::vector<std::uint8_t> zeros{0x00};
  // The default fill is FFh, so bytes 100 and 40000 are the only ones that cannot take F0h.
  model.loadChip(100, zeros);
  model.loadChip(40000, zeros);
  ui.openFiles.push_back(image("image.bin", std::vector<std::uint8_t>(65536, 0xF0)));
  EXPECT_TRUE(programmer.write(false));
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  EXPECT_EQ(log.lines[log.lines.size() - 2], "  Чип имеет: 2 ошибок(у/и)");
}

TEST_F(WriteTest, TheWriteTimeIsTruncatedToWholeSeconds) {
  useChip({0x1F, 0x5D, "X", "512K", "0", "2", "255"});
  // The emulator buffers one block ahead, so the host hands over the last of
  // the 16 blocks 14 block times after the first: 14 x 214.203 ms = 2999 ms.
  model.setPacing({19122, Millis{0}});
  ui.openFiles.push_back(image("image.bin", std::vector<std::uint8_t>(65536, 0)));
  EXPECT_TRUE(programmer.write(false));
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "  Чип записан за: 2 секунд."), 1);
}

TEST_F(WriteTest, ProgrammerFailuresAfterTheFileIsChosen) {
  struct Case {
    const char* what;
    programmer_emu::Fault fault;
    std::vector<std::string> tail;  // the lines before the closing one
  };
  const Case cases[] = {
      {"write refused", {FaultKind::RefuseCommand, 2, 0}, {"  Команду _WriteChip не принято!!!"}},
      {"write status", {FaultKind::FailStatus, 1, 0},
       {"  Чип рапортует \"Операция записи не успешна!\" ", "  Чип записан за: 0 секунд.",
        "  Проверяется правильность записи.", "  Чип записан без ошибок."}},
      {"verify status", {FaultKind::FailStatus, 2, 0},
       {"  Проверяется правильность записи.", "  Чип рапортует \"Операция чтения не успешна!\" ",
        "  Чип записан без ошибок."}},
      {"flipped bit on verify", {FaultKind::FlipBits, 1, 1},
       {"  Проверяется правильность записи.", "  Чип имеет: 1 ошибок(у/и)"}},
  };
  for (const Case& c : cases) {
    // Each case builds its own model, pipes, table, log and session so fault numbering and the
    // command log start afresh; only the clock and files are shared.
    programmer_emu::ProgrammerModel device{clock};
    programmer_emu::EmulatedPipes devicePipes{device, clock};
    MemoryChipTable chips;
    chips.add(MemoryChipTable::Chip("1F5D", "X", "512K", "0", "2", "255"));
    device.insertChip({65536, 0x1F, 0x5D});
    device.setFaults({5, {c.fault}});
    ScriptedInteraction answers{clock};
    answers.openFiles.push_back(image("image.bin", std::vector<std::uint8_t>(65536, 0x3C)));
    RecordingLog lines;
    Programmer session{devicePipes, chips, answers, lines, clock, files};
    EXPECT_TRUE(session.write(false)) << c.what;
    EXPECT_FALSE(session.lastOperationSucceeded()) << c.what;
    // The tail excludes the closing line, so the log must hold at least the tail plus one line.
    ASSERT_GE(lines.lines.size(), c.tail.size() + 1) << c.what;
    EXPECT_EQ(std::vector<std::string>(lines.lines.end() - 1 - static_cast<std::ptrdiff_t>(c.tail.size()),
                                       lines.lines.end() - 1),
              c.tail)
        << c.what << " / " << device.faults().describe();
  }
}

TEST_F(WriteTest, ARefusedVerificationReadEndsTheRun) {
  useChip({0x1F, 0x5D, "X", "512K", "0", "2", "255"});
  // Command 3 is the verification's read, after identify and write; its refusal is fatal and ends
  // the run.
  model.setFaults({1, {{FaultKind::RefuseCommand, 3, 0}}});
  ui.openFiles.push_back(image("image.bin", std::vector<std::uint8_t>(65536, 0)));
  try {
    programmer.write(false);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode(), exit_code::Fatal);
  }
  // The fatal text ends with the line break "\n\r" before its second sentence.
  EXPECT_EQ(ui.fatals, std::vector<std::string>{"  Команду _BurstRead не принято!!!\n\rПрограмма будет аварийно завершена."});
  EXPECT_FALSE(programmer.busy());
}

TEST_F(WriteTest, AFileGoneBeforeVerificationEndsTheWriteCleanly) {
  useChip({0x1F, 0x5D, "X", "512K", "0", "2", "255"});
  const std::string file = image("image.bin", std::vector<std::uint8_t>(65536, 0));
  ui.openFiles.push_back(file);
  log.onProgress = [&](std::string_view step, std::uint64_t done, std::uint64_t total) {
    // The file is removed once the write's progress reaches its total, just before the
    // verification reopens it.
    if (step == "Запись" && done == total) std::filesystem::remove(file);
  };
  EXPECT_TRUE(programmer.write(false));
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  EXPECT_EQ(log.lines[log.lines.size() - 2], "  Ошибка открытия файла:\"" + file + "\"!");
  // Identify and write only: the verification read was never started.
  EXPECT_EQ(commands().size(), 2U);  // no verification read left hanging
  EXPECT_FALSE(programmer.busy());
  // The programmer is idle again: the next operation works.
  EXPECT_TRUE(programmer.identify());
  EXPECT_TRUE(programmer.lastOperationSucceeded());
}

TEST_F(WriteTest, AFileThatShrinksWhileWritingEndsTheRunWithTheFileError) {
  useChip({0x1F, 0x5D, "X", "512K", "0", "2", "255"});
  const std::string file = image("image.bin", std::vector<std::uint8_t>(65536, 0));
  ui.openFiles.push_back(file);
  log.onProgress = [&](std::string_view step, std::uint64_t done, std::uint64_t) {
    // Shrinking after the first 4096-byte block makes the next read of the file fail mid-write,
    // which ends the run, unlike the missing file at verification.
    if (step == "Запись" && done == 4096) std::filesystem::resize_file(file, 8192);
  };
  try {
    programmer.write(false);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode(), exit_code::FileError);
  }
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Ошибка при чтении входного файла"});
}

TEST_F(WriteTest, AnEightMegabitChipEndsTheRunOnceTheFileIsOpen) {
  // Size "8M" is 1048576 bytes, and write code "1" with type 255 erases first.
  useChip({0x20, 0x42, "M27C801", "8M", "4", "1", "255"});
  ui.openFiles.push_back(image("big.bin", std::vector<std::uint8_t>(1048576, 0)));
  EXPECT_THROW(programmer.write(false), ProgramEnd);
  ASSERT_EQ(ui.fatals.size(), 1U);
  // rfind(..., 0) == 0 checks that the fatal text starts with this prefix.
  EXPECT_EQ(ui.fatals[0].rfind("Ошибочный вызов CalcAddres! inps= 1048576", 0), 0U);
  // The run ends during the erase's wait, so no closing lines follow.
  EXPECT_EQ(log.lines.back(), "  Производится стирание");  // inside the erase that runs first
}

}  // namespace
}  // namespace brennik::test
