// brennik-cli's language, chosen by the environment it is started in: English
// wherever the environment asks for English (no Cyrillic left on either
// stream), and today's Russian, byte for byte, everywhere else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "testsupport/cyrillic.h"
#include "brennik/tests/cli/cli_fixture.h"

namespace {

struct Environment {
  const char* name;
  const char* variables;  // all the program gets (beside PATH, HOME and XDG_DATA_HOME)
  bool english;
};

void PrintTo(const Environment& environment, std::ostream* out) { *out << environment.variables; }

// en_US.UTF-8 and ru_RU.UTF-8 need not be installed: C.UTF-8 stands in, and
// the language they name still counts.
const Environment kEnvironments[] = {
    {"LcAllEnglish", "LC_ALL=en_US.UTF-8", true},
    {"LanguageEnglishOnCUtf8", "LANGUAGE=en LC_ALL=C.UTF-8", true},
    {"LanguageListBeforeRussianLang", "LANG=ru_RU.UTF-8 LANGUAGE=en_GB:ru", true},
    {"GermanDesktopWithEnglish", "LANG=de_DE.UTF-8 LANGUAGE=de:en", true},
    // The usual settings of Russian and Ukrainian desktops: Russian before English.
    {"RussianDesktop", "LANG=ru_RU.UTF-8 LANGUAGE=ru:en", false},
    {"RussianDesktopLongList", "LANG=ru_RU.UTF-8 LANGUAGE=ru_RU:ru:en_US:en", false},
    {"UkrainianDesktop", "LANG=uk_UA.UTF-8 LANGUAGE=uk:ru:en", false},
    {"CUtf8", "LC_ALL=C.UTF-8", false},
    {"PlainCIgnoresLanguage", "LC_ALL=C LANGUAGE=en", false},
    {"German", "LANG=de_DE.UTF-8", false},
};

struct Scenario {
  const char* what;
  const char* args;
  // Lines an English run shows (on standard output, or error with --json).
  std::vector<std::string> englishLines;
  // Files the run leaves, removed before the next one.
  std::vector<std::string> leaves = {};
};

constexpr std::size_t kChipSize = 131072;  // Am29F010, the emulator's default chip

const Scenario kStalled = {"a stalled transfer, waited for then ended",
                           "--emulate --emulate-instant --emulate-faults 'seed=1 stall@2:0' --wait-limit 1 identify",
                           {"+++ Identifying the chip."}};

const std::vector<Scenario>& scenarios() {
  static const std::vector<Scenario> all = {
      {"identify", "--emulate --emulate-instant identify",
       {"+++ Identifying the chip.", "--- Identification finished."}},
      {"read", "--emulate --emulate-instant --emulate-image chip.img read",
       {"+++ Reading the chip.", "--- Read finished."}},
      {"read and save", "--emulate --emulate-instant --emulate-image chip.img read saved.bin",
       {"+++ Reading the chip.", "--- Read finished."}, {"saved.bin"}},
      {"erase", "--emulate --emulate-instant erase", {"+++ Erasing the chip.", "--- Erase finished."}},
      {"write", "--emulate --emulate-instant write chip.img", {"+++ Writing the chip.", "--- Write finished."}},
      {"verify, two bytes differ", "--emulate --emulate-instant --emulate-image chip.img verify other.bin",
       {"+++ Verifying the chip.", "--- Verify finished."}},
      {"write, a file too small", "--emulate --emulate-instant write small.bin",
       {"+++ Writing the chip.", "--- Write finished."}},
      {"an unknown chip chosen by hand", "--emulate --emulate-instant --chip ABCD identify",
       {"+++ Identifying the chip.", "--- Identification finished."}},
      {"codes of zeros", "--emulate --emulate-instant --emulate-faults 'waiting@1:0' identify",
       {"+++ Identifying the chip."}},
      kStalled,
      {"chips list", "chips list AT29", {}},
      {"a refused chips add", "chips add 1F5D Again 64K 0 2 255", {}},
      {"--all on two programmers",
       "--emulate-count 2 --emulate-instant --emulate-image chip.img,other.bin --all read 'chip-{device}.bin'",
       {"[emu-1] +++ Reading the chip.", "[emu-2] +++ Reading the chip.", "[emu-1] --- Read finished.",
        "[emu-2] --- Read finished."},
       {"chip-emu-1.bin", "chip-emu-2.bin"}},
      {"--json, the log on standard error", "--emulate --emulate-instant --json identify",
       {"+++ Identifying the chip."}},
  };
  return all;
}

using testsupport::holdsCyrillic;

// What may differ from run to run: the times measured on the real clock
// (--json's "seconds", --all's column) and, with --all, the order in which
// the programmers' lines interleave. Nothing else may.
std::string comparable(const std::string& text, const Scenario& scenario) {
  static const std::regex seconds("[0-9]+\\.[0-9]+");
  const std::string timeless = std::regex_replace(text, seconds, "T");
  if (std::string(scenario.args).find("--all") == std::string::npos) return timeless;
  std::vector<std::string> lines = linesOf(timeless);
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  return sorted;
}

class CliLanguageTest : public CliTest, public testing::WithParamInterface<Environment> {
 protected:
  void SetUp() override {
    // The chip table in the working folder, so that chips add is refused
    // there and never touches a user's table.
    std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir / "chips.db");
    std::string bytes = image(kChipSize);
    put("chip.img", bytes);
    bytes[0x123] = static_cast<char>(bytes[0x123] ^ 0x10);
    bytes[0x1FFFE] = static_cast<char>(bytes[0x1FFFE] ^ 0x01);
    put("other.bin", bytes);
    put("small.bin", image(1000));
  }

  CliRun runIn(const std::string& environment, const Scenario& scenario) {
    cleanEnvironment = environment;
    CliRun r = run(scenario.args);
    for (const std::string& file : scenario.leaves) std::filesystem::remove(dir / file);
    return r;
  }
};

TEST_P(CliLanguageTest, EnglishWhereAskedForElseTheRussianOfTheDefaultRun) {
  const Environment& environment = GetParam();
  for (const Scenario& scenario : scenarios()) {
    SCOPED_TRACE(scenario.what);
    const CliRun r = runIn(environment.variables, scenario);
    if (environment.english) {
      EXPECT_FALSE(holdsCyrillic(r.out)) << r.out;
      EXPECT_FALSE(holdsCyrillic(r.err)) << r.err;
      const bool json = std::string(scenario.args).find("--json") != std::string::npos;
      const std::vector<std::string> lines = linesOf(json ? r.err : r.out);
      for (const std::string& line : scenario.englishLines)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "no line \"" << line << "\" in\n"
                                                                            << r.out << r.err;
    } else {
      // The default: nothing in the environment names a language.
      const CliRun plain = runIn("", scenario);
      EXPECT_EQ(r.exitCode, plain.exitCode);
      EXPECT_EQ(comparable(r.out, scenario), comparable(plain.out, scenario));
      EXPECT_EQ(comparable(r.err, scenario), comparable(plain.err, scenario));
      EXPECT_TRUE(holdsCyrillic(r.out + r.err) || std::string(scenario.args).starts_with("chips")) << r.out << r.err;
    }
  }
}

// The answers brennik-cli gives by itself and its own closing line, in the
// language of the log; the exit code, which no language changes.
TEST_P(CliLanguageTest, TheCliOwnTextsFollowTheLanguage) {
  const Environment& environment = GetParam();
  const CliRun r = runIn(environment.variables, kStalled);
  EXPECT_EQ(r.exitCode, 2);
  const std::string failure = environment.english ? "Critical error: " : "Критическая ошибка: ";
  const std::string wait = environment.english ? " Wait.\n" : " Подождать.\n";
  const std::string end = environment.english ? " Quit.\n" : " Завершить.\n";
  const std::string err = afterTableLine(r.err);
  EXPECT_EQ(err.rfind(failure, 0), 0u) << err;
  EXPECT_NE(err.find(wait), std::string::npos) << err;
  EXPECT_NE(err.find(end), std::string::npos) << err;
  EXPECT_TRUE(err.ends_with(environment.english
                                ? "\nbrennik-cli: a transfer with the programmer did not complete in time, and "
                                  "--wait-limit is used up\n"
                                : "\nbrennik-cli: обмен с программатором не завершился вовремя, а --wait-limit "
                                  "исчерпан\n"))
      << err;
}

INSTANTIATE_TEST_SUITE_P(Environments, CliLanguageTest, testing::ValuesIn(kEnvironments),
                         [](const testing::TestParamInfo<Environment>& param) { return param.param.name; });

}  // namespace
