// The chip table lookup and the identification candidates.
#include <gtest/gtest.h>

#include "brennik/core/chip_lookup.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/program_end.h"
#include "brennik/tests/core/session_fixture.h"

namespace brennik::test {
namespace {

using programmer_emu::IdPlace;

// Both codes print as two upper-case hex digits each, zero-padded: 00 and 0A give "000A".
TEST(ChipLookupTextTest, CodesAreUpperCaseHex) {
  EXPECT_EQ(ChipCode(0x1F, 0x5D), "1F5D");
  EXPECT_EQ(ChipCode(0x00, 0x0A), "000A");
}

// Traced from the rows: leading spaces and one sign are allowed. Hex is written with "$" or "0x"
// in either letter case. Any other text, a second sign, or a value beyond int32 gives 0.
// -2147483648 fits, but 2147483648 does not.
TEST(ChipLookupTextTest, IntegerFieldsConvertAsTheTableWritesThem) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"", 0}, {"4", 4}, {"  133", 133}, {"+7", 7}, {"-1", -1}, {"$FC00", 64512}, {"$fc00", 64512},
      {"0xFE00", 65024}, {"-$10", -16}, {"$", 0}, {"12x", 0}, {"abc", 0}, {"1 2", 0}, {"99999999999", 0},
      {"--5", 0}, {"+-5", 0}, {"-2147483648", INT32_MIN}, {"2147483648", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(TableInteger(text), value) << '"' << text << '"';
}

// Bytes are the capacity divided by eight: "64K" means 65536 bits, or 8192 bytes. Only these eight
// exact texts are known; lower case, a leading space or "16M" give nullopt.
TEST(ChipLookupTextTest, SizeTextsAreCapacityInBitsAndCaseSensitive) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"64K", 8192}, {"128K", 16384}, {"256K", 32768}, {"512K", 65536},
      {"1M", 131072}, {"2M", 262144}, {"4M", 524288}, {"8M", 1048576},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(SizeFromText(text), bytes) << text;
  for (const char* bad : {"64k", "", "16M", " 64K"}) EXPECT_EQ(SizeFromText(bad), std::nullopt) << bad;
}

class IdentifyTest : public SessionTest {
 protected:
  // Sets the sixteen bytes the model returns to identify directly, bypassing insertChip.
  void answer(std::array<std::uint8_t, 16> bytes) { model.setIdentifyAnswer(bytes); }
  // Unlike the erase test, this keeps the identification line: it drops only the blank line, the
  // "+++" line and the closing "---" line.
  std::vector<std::string> between() const {
    return {log.lines.begin() + 2, log.lines.end() - 1};
  }
};

// Whichever pair of the answer carries 1F 5D, the same record is found. Its "$FC00" becomes Type
// 0xFC00, and "512K" becomes 65536 bytes.
TEST_F(IdentifyTest, FindsTheChipAtEachPlaceOfTheAnswer) {
  table.add(MemoryChipTable::Chip("1F5D", "AT29C512", "512K", "5", "0", "$FC00"));
  for (IdPlace place : {IdPlace::Bytes5And6, IdPlace::Bytes1And2, IdPlace::Bytes3And4, IdPlace::Bytes9And10}) {
    model.insertChip({65536, 0x1F, 0x5D, place});
    log.lines.clear();
    EXPECT_TRUE(programmer.identify());
    EXPECT_EQ(between(), std::vector<std::string>{"  AT29C512. Объем: 65536 байт(а)."});
    EXPECT_EQ(programmer.currentChip().Type, 0xFC00);
    EXPECT_EQ(programmer.currentChip().tErase, 5);
  }
}

// Record "1244" can match in two ways. Answer bytes 1 and 4 match when byte 1 is not 7F; bytes 3
// and 4 match when bytes 1 and 2 are both 7F.
TEST_F(IdentifyTest, TheThirdCandidateTakesByteThreeOnlyAfterTwoContinuationCodes) {
  table.add(MemoryChipTable::Chip("1244", "A", "64K", "0", "0", "255"));  // (A[1], A[4]) without 7F 7F
  answer({0, 0x12, 0x00, 0x33, 0x44});
  EXPECT_TRUE(programmer.identify());
  EXPECT_EQ(programmer.currentChip().Name, "A");
  answer({0, 0x7F, 0x7F, 0x12, 0x44});  // now (A[3], A[4]) = 12 44
  EXPECT_TRUE(programmer.identify());
  answer({0, 0x12, 0x7F, 0x33, 0x44});  // only one 7F: (12, 44) again by A[1]
  EXPECT_TRUE(programmer.identify());
}

// Both codes occur in the answer, yet 0506 (bytes 5 and 6) wins, so that pair is tried first. Of
// the two 0506 records, the first added wins, with "128K" giving 16384 bytes. One table open means
// the search stopped at the first candidate.
TEST_F(IdentifyTest, TheFirstMatchingCandidateAndRecordWin) {
  table.add(MemoryChipTable::Chip("0102", "second candidate", "64K", "0", "0", "255"));
  table.add(MemoryChipTable::Chip("0506", "first candidate", "128K", "0", "0", "255"));
  table.add(MemoryChipTable::Chip("0506", "duplicate", "256K", "0", "0", "255"));
  answer({0, 0x01, 0x02, 0, 0, 0x05, 0x06});
  EXPECT_TRUE(programmer.identify());
  EXPECT_EQ(programmer.currentChip().Name, "first candidate");
  EXPECT_EQ(programmer.currentChip().Size, 16384U);
  EXPECT_EQ(table.opens(), 1);
}

// The table's "1f5d" never matches the read "1F5D", so the comparison is case-sensitive. All four
// candidates are tried, one table open each, and the last one tried, bytes 9 and 10, stays in
// currentChip.
TEST_F(IdentifyTest, AnUnknownChipLogsTheCodesRead) {
  table.add(MemoryChipTable::Chip("1f5d", "lower case code", "64K", "0", "0", "255"));
  answer({0, 1, 2, 3, 4, 0x1F, 0x5D, 7, 8, 9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xFF});
  EXPECT_TRUE(programmer.identify());
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "", "+++ Начало определения чипа.", "  Чип не определен!",
                           "  Считаны коды: \"00 01 02 03 04 1F 5D 07 08 09 0A 0B 0C 0D 0E FF\"",
                           "--- Окончание определения чипа."}));
  EXPECT_EQ(table.opens(), 4);
  // The fourth candidate is left behind.
  EXPECT_EQ(programmer.currentChip().firstId, 0x09);
  EXPECT_EQ(programmer.currentChip().secondId, 0x0A);
  EXPECT_EQ(programmer.currentChip().Size, 0U);
  // The code offered for adding the chip is the first candidate's.
  EXPECT_EQ(programmer.unknownChipCode(), "1F5D");

  // Once the chip is known, the earlier unknown code is cleared rather than kept.
  table.add(MemoryChipTable::Chip("1F5D", "now known", "64K", "0", "0", "255"));
  EXPECT_TRUE(programmer.identify());
  EXPECT_EQ(programmer.unknownChipCode(), std::nullopt);
}

// Every candidate reads 0000, so the socket looks empty and no code is offered for adding.
TEST_F(IdentifyTest, AnEmptyTableAndAZeroAnswerLogSixteenZeros) {
  answer({});
  EXPECT_TRUE(programmer.identify());
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  EXPECT_EQ(between(), (std::vector<std::string>{
                           "  Чип не определен!", "  Считаны коды: \"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\"",
                           "  Коды 0000/FFFF: вероятно, в панели нет микросхемы или плохой контакт."}));
  EXPECT_EQ(programmer.unknownChipCode(), std::nullopt);
}

// Codes of only 00 or FF mean no chip answered: said under the codes, and
// not offered for adding. One real byte among them is a chip to add.
TEST_F(IdentifyTest, OnlyCodes0000AndFFFFSayTheSocketLooksEmpty) {
  // In ones, every pair reads FFFF. In mixed, bytes 1 to 4 are zeroed, so the pairs read 0000 or
  // FFFF. oneByte breaks that with a single byte.
  const std::string hint = "  Коды 0000/FFFF: вероятно, в панели нет микросхемы или плохой контакт.";
  std::array<std::uint8_t, 16> ones{};
  ones.fill(0xFF);
  ones[0] = 0;
  std::array<std::uint8_t, 16> mixed = ones;  // pairs FFFF, 0000, 0000, FFFF
  mixed[1] = mixed[2] = mixed[3] = mixed[4] = 0;
  std::array<std::uint8_t, 16> oneByte = ones;
  oneByte[6] = 0x5D;  // first pair FF5D
  const std::pair<std::array<std::uint8_t, 16>, bool> cases[] = {{ones, true}, {mixed, true}, {oneByte, false}};
  for (const auto& [bytes, empty] : cases) {
    answer(bytes);
    log.lines.clear();
    EXPECT_TRUE(programmer.identify());
    EXPECT_FALSE(programmer.lastOperationSucceeded());
    const auto lines = between();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  Чип не определен!");
    // The hint stands last only when every pair is 0000 or FFFF.
    EXPECT_EQ(lines.back() == hint, empty) << lines.back();
    EXPECT_EQ(programmer.unknownChipCode().has_value(), !empty);
  }
  // The last case, oneByte, leaves its first pair, bytes 5 and 6, offered for adding.
  EXPECT_EQ(programmer.unknownChipCode(), "FF5D");
}

TEST_F(IdentifyTest, ARefusedIdentifyLogsNothingBetweenTheBrackets) {
  // The first command sent, identify's own, is refused, so there are no codes to report between
  // the two brackets.
  model.setFaults({1, {{programmer_emu::FaultKind::RefuseCommand, 1, 0}}});
  EXPECT_TRUE(programmer.identify());
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  EXPECT_EQ(log.lines, (std::vector<std::string>{"", "+++ Начало определения чипа.", "--- Окончание определения чипа."}));
}

// Traced from the values: an empty tErase gives 0. tWrite 260 wraps to 4 (260 − 256). Type 70000
// wraps to 4464 (70000 − 65536).
TEST_F(IdentifyTest, IntegerFieldsAreTakenModuloTheirWidth) {
  table.add(MemoryChipTable::Chip("1F5D", "X", "64K", "", "260", "70000"));
  model.insertChip({8192, 0x1F, 0x5D});
  EXPECT_TRUE(programmer.identify());
  EXPECT_EQ(programmer.currentChip().Type, 4464);
  EXPECT_EQ(programmer.currentChip().tErase, 0);
  EXPECT_EQ(programmer.currentChip().tWrite, 4);
}

TEST_F(IdentifyTest, TableFaultsEndTheRunOrTheOperation) {
  struct Case {
    const char* what;
    std::function<void(MemoryChipTable&)> setUp;
    std::optional<std::string> fatal;  // else the operation ends with a log line
  };
  // The first two cases end the whole run; the record lacking fields only ends this identify, with
  // a line naming tErase.
  const Case cases[] = {
      {"table will not open", [](MemoryChipTable& t) { t.setOpenFails(true); },
       "Ошибка при открытии базы данных чипов!\n\rПрограмма будет аварийно завершена."},
      {"lower-case size text", [](MemoryChipTable& t) { t.add(MemoryChipTable::Chip("1F5D", "X", "64k", "0", "0", "255")); },
       "Размер чипа в базе chips.db указан не верно!\n\rПрограмма будет аварийно завершена."},
      {"record without Type", [](MemoryChipTable& t) { t.add({{"Code", "1F5D"}, {"Name", "X"}, {"Size", "64K"}}); },
       std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case gets its own clock, model, table and log, so that one case's fatal end leaves
    // nothing behind for the next.
    programmer_emu::ManualClock caseClock;
    programmer_emu::ProgrammerModel caseModel{caseClock};
    caseModel.insertChip({8192, 0x1F, 0x5D});
    programmer_emu::EmulatedPipes casePipes{caseModel, caseClock};
    MemoryChipTable caseTable;
    c.setUp(caseTable);
    ScriptedInteraction caseUi{caseClock};
    RecordingLog caseLog;
    Programmer session{casePipes, caseTable, caseUi, caseLog, caseClock, files};
    if (c.fatal) {
      try {
        // A fatal case must throw ProgramEnd after showing its message; returning at all is a
        // failure.
        session.identify();
        ADD_FAILURE() << c.what;
      } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.exitCode(), exit_code::Fatal) << c.what;
      }
      EXPECT_EQ(caseUi.fatals, std::vector<std::string>{*c.fatal}) << c.what;
    } else {
      EXPECT_TRUE(session.identify());
      EXPECT_FALSE(session.lastOperationSucceeded());
      EXPECT_EQ(caseLog.lines, (std::vector<std::string>{
                                   "", "+++ Начало определения чипа.",
                                   "  Операция прервана из-за ошибки: в таблице чипов нет поля tErase",
                                   "--- Окончание определения чипа."}))
          << c.what;
    }
    // Whether the run ended or only the operation did, the session is no longer busy afterwards.
    EXPECT_FALSE(session.busy()) << c.what;
  }
}

}  // namespace
}  // namespace brennik::test
