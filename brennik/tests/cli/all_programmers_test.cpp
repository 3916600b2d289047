// brennik-cli on several emulated programmers (--emulate-count): --list,
// --device, --all with its prefixed lines, files, summary and exit codes,
// and a signal that stops every programmer.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "brennik/tests/cli/cli_fixture.h"

namespace {

// The lines of one programmer, without their prefix, in the order printed.
std::vector<std::string> linesOfProgrammer(const std::string& text, const std::string& name) {
  const std::string prefix = "[" + name + "] ";
  std::vector<std::string> own;
  for (const std::string& line : linesOf(text))
    if (line.starts_with(prefix)) own.push_back(line.substr(prefix.size()));
  return own;
}

class AllProgrammersTest : public CliTest {};

constexpr std::size_t kChipSize = 131072;  // Am29F010 (0120), the emulator's default chip

TEST_F(AllProgrammersTest, ListsTheEmulatedProgrammers) {
  const CliRun r = run("--emulate-count 3 --list");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(linesOf(r.out), (std::vector<std::string>{"emu-1\tZentravik\tProgrammer emulator\t",
                                                      "emu-2\tZentravik\tProgrammer emulator\t",
                                                      "emu-3\tZentravik\tProgrammer emulator\t"}));
}

TEST_F(AllProgrammersTest, DeviceChoosesOneEmulatedProgrammer) {
  put("a.img", image(kChipSize, 1));
  put("b.img", image(kChipSize, 2));
  CliRun r = run("--emulate-count 2 --emulate-image a.img,b.img --device emu-2 --emulate-instant read two.bin");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(contents("two.bin"), image(kChipSize, 2));

  r = run("--emulate-count 2 --device emu-3 identify");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.err.find("brennik-cli: нет программатора с именем «emu-3»; подключены: emu-1, emu-2\n"), std::string::npos)
      << r.err;
}

TEST_F(AllProgrammersTest, AllReadsEveryChipWithWholePrefixedLinesAndASummary) {
  put("a.img", image(kChipSize, 1));
  put("b.img", image(kChipSize, 2));
  put("c.img", image(kChipSize, 3));
  // Paced, so the three really run side by side.
  const CliRun r = run("--emulate-count 3 --emulate-image a.img,b.img,c.img --emulate-rate 2000000 --all read "
                       "'chip-{device}.bin'");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const char* images[] = {"a.img", "b.img", "c.img"};
  for (int k = 0; k < 3; ++k) {
    const std::string name = "emu-" + std::to_string(k + 1);
    EXPECT_EQ(contents("chip-" + name + ".bin"), contents(images[k])) << name;
    // The programmer's own lines are those of a read alone, in their order.
    const auto own = linesOfProgrammer(r.out, name);
    ASSERT_EQ(own.size(), 8u) << r.out;
    EXPECT_EQ(own[1], "+++ Начало чтения чипа.");
    EXPECT_EQ(own[2], "  Чип определен: Am29F010. Объем: 131072 байт(а).");
    EXPECT_EQ(own[6], "  Содержимое сохранено в файле: \"chip-" + name + ".bin\".");
    EXPECT_EQ(own[7], "--- Окончание чтения чипа.");
    const std::string row = summaryRow(r, name);
    EXPECT_NE(row.find("Am29F010"), std::string::npos) << row;
    EXPECT_NE(row.find(" успешно "), std::string::npos) << row;
    // The sum in the log is the sum in the table.
    const std::string logged = own[5].substr(own[5].find(':') + 1, 5);
    EXPECT_NE(row.find(logged), std::string::npos) << own[5] << " / " << row;
  }
  // Nothing but prefixed lines before the table.
  const auto lines = linesOf(r.out);
  const auto table = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("имя "); });
  ASSERT_NE(table, lines.end()) << r.out;
  for (auto it = lines.begin(); it != table; ++it)
    EXPECT_TRUE(it->starts_with("[emu-") || it->empty()) << *it;
}

TEST_F(AllProgrammersTest, AllWritesOneFileToEveryChip) {
  put("image.bin", image(kChipSize, 7));
  const CliRun r = run("--emulate-count 2 --emulate-instant --all write image.bin");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const char* name : {"emu-1", "emu-2"}) {
    const auto own = linesOfProgrammer(r.out, name);
    EXPECT_NE(std::find(own.begin(), own.end(), "  Чип записан без ошибок."), own.end()) << r.out;
  }
}

TEST_F(AllProgrammersTest, AllVerifiesAndWritesOneReportPerProgrammer) {
  put("image.bin", image(kChipSize, 7));
  put("other.bin", image(kChipSize, 8));
  // emu-2 holds another image: its verification fails, and says so in its own report.
  const CliRun r = run("--emulate-count 2 --emulate-instant --emulate-image image.bin,other.bin --all "
                       "--report 'report-{device}.json' verify image.bin");
  EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
  EXPECT_NE(summaryRow(r, "emu-1").find(" успешно "), std::string::npos) << r.out;
  EXPECT_NE(summaryRow(r, "emu-2").find("неудача (код 5)"), std::string::npos) << r.out;
  const std::string first = contents("report-emu-1.json");
  const std::string second = contents("report-emu-2.json");
  EXPECT_NE(first.find("\"verify\""), std::string::npos) << first;
  EXPECT_NE(second.find("\"mismatches\""), std::string::npos) << second;
  EXPECT_NE(first, second);
}

TEST_F(AllProgrammersTest, EachProgrammerFailsOnItsOwnAndTheFirstFailureInListOrderIsTheExitCode) {
  // emu-1 fine, emu-2 refuses the identification (5), emu-3 never answers (2).
  const CliRun r = run("--emulate-count 3 --emulate-instant --wait-limit 0 --emulate-faults ',refuse@1,stall@2:0' "
                       "--all identify");
  EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
  EXPECT_NE(summaryRow(r, "emu-1").find(" успешно "), std::string::npos) << r.out;
  EXPECT_NE(summaryRow(r, "emu-2").find("неудача (код 5)"), std::string::npos) << r.out;
  EXPECT_NE(summaryRow(r, "emu-3").find("неудача (код 2)"), std::string::npos) << r.out;
  // Each failure says why, last in its row, as a single run's closing line would.
  EXPECT_TRUE(summaryRow(r, "emu-1").ends_with(" -")) << r.out;
  EXPECT_TRUE(summaryRow(r, "emu-2").ends_with("  программатор не принял команду определения чипа")) << r.out;
  EXPECT_TRUE(summaryRow(r, "emu-3").ends_with("  обмен с программатором не завершился вовремя, а --wait-limit исчерпан"))
      << r.out;
  // The failure dialog's answer is on standard error, prefixed too.
  EXPECT_NE(r.err.find("[emu-3] Критическая ошибка: "), std::string::npos) << r.err;
}

TEST_F(AllProgrammersTest, BadArgumentsAreRefusedBeforeAnythingRuns) {
  struct Case {
    const char* args;
    const char* says;
  };
  for (const Case c : {Case{"--emulate-count 2 --all read same.bin", "должен содержать {device}"},
                       Case{"--emulate-count 2 --all --device emu-1 identify", "исключают друг друга"},
                       Case{"--emulate-count 3 --emulate-chip 0120,0120 identify",
                            "нужно по одному элементу для каждого из эмулируемых программаторов (3)"},
                       Case{"--emulate-count 2 --emulate-faults 'refuse@1,bogus' identify", "--emulate-faults"},
                       Case{"--emulate-count 0 identify", "--emulate-count"},
                       Case{"--list identify", "--list не принимает команды"},
                       Case{"--emulate-count 2 --all --report same.json identify", "ФАЙЛ для --report должен содержать {device}"},
                       Case{"--emulate-count 2 --all --transcript t.jsonl identify", "--all не принимает --transcript"}}) {
    SCOPED_TRACE(c.args);
    const CliRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 4);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "same.bin"));
  EXPECT_FALSE(std::filesystem::exists(dir / "same.json"));
}

// No programmer's report is written either: an earlier one stays as it was.
TEST_F(AllProgrammersTest, ASignalStopsEveryProgrammerAndRemovesEachUnfinishedFile) {
  put("rep-emu-1.json", "the earlier run's\n");
  // Two seconds of paced transfer each: the signal comes long before the end.
  bool signalled = false;
  const CliRun r = runAndSignal(
      "--emulate-count 3 --emulate-rate 65536 --report 'rep-{device}.json' --all read 'part-{device}.bin'", SIGTERM,
      [](const std::string& out) {
        return linesOfProgrammer(out, "emu-1").size() >= 4 && linesOfProgrammer(out, "emu-2").size() >= 4 &&
               linesOfProgrammer(out, "emu-3").size() >= 4;
      },
      signalled);
  EXPECT_TRUE(signalled) << r.out;
  ASSERT_NE(r.exitCode, -1) << "ended by signal " << r.endSignal;
  EXPECT_EQ(r.exitCode, 143);
  for (const char* name : {"emu-1", "emu-2", "emu-3"}) {
    EXPECT_FALSE(std::filesystem::exists(dir / ("part-" + std::string(name) + ".bin"))) << name;
  }
  EXPECT_EQ(contents("rep-emu-1.json"), "the earlier run's\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "rep-emu-2.json"));
  EXPECT_FALSE(std::filesystem::exists(dir / "rep-emu-3.json"));
}

// A programmer's reason in the summary is the very line a single run on it
// closes with, whatever ended it.
TEST_F(AllProgrammersTest, EachReasonIsTheOneASingleRunGives) {
  put("chip.img", image(kChipSize));
  for (const char* options : {"--chips nowhere.db", "--emulate-faults 'refuse@1'", "--wait-limit 0 --emulate-faults "
                              "'seed=1 stall@2:0'", "--emulate-erase-ms 0", "--emulate-chip ABCD"}) {
    SCOPED_TRACE(options);
    const CliRun single = run(std::string("--emulate --emulate-instant ") + options + " verify chip.img");
    const CliRun all = run(std::string("--emulate-count 1 --emulate-instant ") + options + " --all verify chip.img");
    EXPECT_EQ(all.exitCode, single.exitCode) << single.err << all.err;
    const std::vector<std::string> lines = linesOf(single.err);
    ASSERT_FALSE(lines.empty());
    const std::string reason = lines.back().substr(std::string("brennik-cli: ").size());
    EXPECT_TRUE(summaryRow(all, "emu-1").ends_with("  " + reason)) << reason << "\n" << all.out;
  }
}

}  // namespace
