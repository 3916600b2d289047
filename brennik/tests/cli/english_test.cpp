// brennik-cli under an English locale and under a Russian one: the core's
// lines and brennik-cli's own come in the one language, and the reason it
// names for a failure is the same in either.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "testsupport/cyrillic.h"
#include "cli_fixture.h"

namespace {

// The environment variable `name` set to `value` (unset for nullopt) while
// this lives; put back as it was after.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The last line of brennik-cli's own voice: the reason it names.
std::string reasonLine(const std::string& err) {
  std::string reason;
  for (const std::string& line : linesOf(err))
    if (line.starts_with("brennik-cli: ")) reason = line;
  return reason;
}

using testsupport::holdsCyrillic;

class EnglishCliTest : public CliTest {
 protected:
  // Runs `args` as a Russian user (the C.UTF-8 locale) and as an English one
  // (LANGUAGE=en under C.UTF-8, as with a locale that is not installed).
  // `before` (when given) goes before each of the two runs.
  std::pair<CliRun, CliRun> runInBoth(const std::string& args, const std::function<void()>& before = {}) {
    const EnvironmentVariable all("LC_ALL", "C.UTF-8");
    const EnvironmentVariable messages("LC_MESSAGES", std::nullopt);
    const EnvironmentVariable lang("LANG", std::nullopt);
    CliRun russian;
    {
      const EnvironmentVariable language("LANGUAGE", std::nullopt);
      if (before) before();
      russian = run(args);
    }
    const EnvironmentVariable language("LANGUAGE", "en");
    if (before) before();
    return {russian, run(args)};
  }
};

// A line in English: no Cyrillic, and words only English has.
bool looksEnglish(const std::string& line) {
  static const std::regex words("\\b(the|is|not|was|see|cannot|could|differs?|wrote|read as|bytes?|bits?|more|"
                                "and|no|of|to|option|file|table|programmer|found|needs?|digits|number)\\b");
  return !holdsCyrillic(line) && std::regex_search(line, words);
}

// Each line of a Russian run is Russian, each of an English run English.
void expectOneLanguage(const CliRun& russian, const CliRun& english, const std::string& args) {
  for (const std::string& line : linesOf(russian.out + russian.err))
    EXPECT_FALSE(looksEnglish(line)) << args << ": an English line in a Russian run: " << line;
  EXPECT_FALSE(holdsCyrillic(english.out + english.err)) << args << "\n" << english.out << english.err;
}

TEST_F(EnglishCliTest, EachFailureNamesItsReasonInTheLanguageOfItsLog) {
  const std::string chip = image(131072);
  std::string other = chip;
  other[0x345] = static_cast<char>(other[0x345] ^ 0x01);
  put("chip.img", chip);
  put("other.bin", other);
  put("exists.bin", "");
  put("small.bin", image(1000));
  put("large.bin", image(131073));
  const struct {
    const char* args;
    const char* russian;  // the start of what it says
    const char* english;
  } cases[] = {
      {"--emulate --emulate-image chip.img verify other.bin", "brennik-cli: чип отличается от файла в 1 байтах",
       "brennik-cli: the chip differs from the file in 1 bytes"},
      {"--emulate write small.bin", "brennik-cli: в файле «small.bin» 1000 байт, в чипе Am29F010",
       "brennik-cli: the file \"small.bin\" holds 1000 bytes, the chip Am29F010"},
      {"--emulate write large.bin", "brennik-cli: в файле «large.bin» 131073 байт, в чипе Am29F010",
       "brennik-cli: the file \"large.bin\" holds 131073 bytes, the chip Am29F010"},
      {"--emulate verify missing.bin", "brennik-cli: файла «missing.bin» нет", "brennik-cli: the file \"missing.bin\" does not exist"},
      {"--emulate read exists.bin", "brennik-cli: файл для сохранения уже существует",
       "brennik-cli: the file to save to exists already"},
      {"--emulate --chip ABCD identify", "brennik-cli: --chip: в таблице чипов нет записи с таким кодом",
       "brennik-cli: --chip: the chip table has no record with that Code"},
      {"--emulate --emulate-faults 'waiting@1:0' identify", "brennik-cli: ни один чип не ответил",
       "brennik-cli: no chip answered"},
      {"--emulate --emulate-faults 'flip@33:1' write chip.img", "brennik-cli: проверка не прошла: 1 байт",
       "brennik-cli: verification failed: 1 bytes"},
      {"--emulate --emulate-faults 'flip@1:1' erase", "brennik-cli: после стирания остались байты, не равные FFh: 1",
       "brennik-cli: the erase left 1 bytes that are not FFh"},
      // The system's error in the line's language.
      {"--emulate --report missing/run.json identify",
       "brennik-cli: не удалось записать отчёт «missing/run.json»: нет такого файла или каталога",
       "brennik-cli: cannot write the report \"missing/run.json\": No such file or directory"},
      {"--emulate --report . identify", "brennik-cli: не удалось записать отчёт «.»: это каталог",
       "brennik-cli: cannot write the report \".\": Is a directory"},
      {"--emulate --emulat identify", "brennik-cli: неизвестный параметр --emulat: может быть, --emulate?",
       "brennik-cli: unknown option --emulat: did you mean --emulate?"},
      {"--emulate-count 2 --emulate --device emu-3 identify", "brennik-cli: работа завершена из-за критической ошибки",
       "brennik-cli: ended by a fatal error"},
  };
  for (const auto& c : cases) {
    const auto [russian, english] = runInBoth(c.args);
    EXPECT_EQ(english.exitCode, russian.exitCode) << c.args;
    EXPECT_EQ(reasonLine(russian.err).rfind(c.russian, 0), 0U) << c.args << "\n" << russian.err;
    EXPECT_EQ(reasonLine(english.err).rfind(c.english, 0), 0U) << c.args << "\n" << english.err;
    expectOneLanguage(russian, english, c.args);
  }
  EXPECT_EQ(contents("exists.bin"), "");
  // A missing file is found before the programmer is opened: no log at all.
  const auto [russian, english] = runInBoth("--emulate verify missing.bin");
  EXPECT_EQ(russian.exitCode, 5);
  EXPECT_EQ(english.exitCode, 5);
  EXPECT_EQ(reasonLine(russian.err), "brennik-cli: файла «missing.bin» нет; программатор не тронут");
  EXPECT_EQ(english.err, "brennik-cli: the file \"missing.bin\" does not exist; the programmer was not touched\n");
  EXPECT_EQ(russian.out + english.out, "");
}

// Help, the summary of --all, the difference lists, the chips commands'
// refusals and reports, the chip table's and the emulator's refusals follow the language too.
TEST_F(EnglishCliTest, EveryLineARunPrintsIsInOneLanguage) {
  put("chip.img", image(131072));
  put("other.bin", image(131072, 1));
  put("report.json", "");
  std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir / "chips.db");
  const std::string header = "Code,Name,Size,tErase,tWrite,Type\n";
  put("twice.csv", header + "AAAA,One,64K,0,2,255\naaaa,Again,64K,0,2,255\n");
  put("known.csv", header + "1F5D,Known,512K,5,0,255\n");
  put("text.db", "not a table at all");
  put("cp1251.csv", header + "AAAA,\xCC\xEE\xE9,64K,0,2,255\n");
  for (const char* args : {"--help", "--emulate-count 2 --emulate-instant --emulate-faults ',refuse@1' --all identify",
                           "--emulate --emulate-instant --emulate-image chip.img verify other.bin",
                           "--emulate --emulate-instant write chip.img",
                           "--emulate --emulate-instant --emulate-faults 'seed=1 stall@2:0' --wait-limit 0 identify",
                           "--chips chips.db chips remove 9999", "--chips chips.db chips import missing.csv",
                           "--chips chips.db chips import twice.csv", "--chips chips.db chips import known.csv",
                           "--chips chips.db chips export chip.img", "--emulate --emulate-persist identify",
                           "--emulate-count 0 identify", "--emulate --emulate-rate fast identify",
                           "--emulate-count 2 --emulate-chip 0120,0120,0120 identify",
                           "--emulate --emulate-chip 12G4 identify", "--chips chips.db --emulate --emulate-chip 9999 identify",
                           "--emulate --emulate-image missing.bin identify", "--chips text.db chips list",
                           "--chips nowhere.db chips add 1234 X 64K 0 2 255",
                           "--chips chips.db chips add 1F5D Again 64K 0 2 255",
                           "--chips chips.db chips add 1234 X 64k 0 2 255", "--chips chips.db chips import cp1251.csv"}) {
    const auto [russian, english] = runInBoth(args);
    EXPECT_TRUE(holdsCyrillic(russian.out + russian.err)) << args;
    expectOneLanguage(russian, english, args);
  }
  // A report written anew apart from its other hard links.
  const char* args = "--emulate --emulate-instant --report report.json identify";
  const auto [russian, english] = runInBoth(args, [this] {
    std::filesystem::remove(dir / "other.json");
    std::filesystem::create_hard_link(dir / "report.json", dir / "other.json");
  });
  EXPECT_NE(russian.err.find("brennik-cli: report.json теперь новый файл; 1 другая жёсткая ссылка"), std::string::npos)
      << russian.err;
  EXPECT_NE(english.err.find("brennik-cli: report.json is a new file now; its 1 other hard link still holds the old "
                             "contents\n"),
            std::string::npos)
      << english.err;
  expectOneLanguage(russian, english, args);
}

TEST_F(EnglishCliTest, TheLogOfASuccessfulRunIsInEnglish) {
  put("chip.img", image(131072));
  const auto [russian, english] = runInBoth("--emulate --emulate-image chip.img verify chip.img");
  EXPECT_EQ(russian.exitCode, 0) << russian.err;
  EXPECT_EQ(english.exitCode, 0) << english.err;
  EXPECT_NE(russian.out.find("  Чип совпадает с файлом.\n--- Окончание проверки чипа.\n"), std::string::npos);
  EXPECT_NE(english.out.find("+++ Verifying the chip.\n  Chip identified: Am29F010. Size: 131072 bytes.\n"
                             "  Comparing the chip with the file \"chip.img\".\n  The chip matches the file.\n"
                             "--- Verify finished.\n"),
            std::string::npos)
      << english.out;
}

}  // namespace
