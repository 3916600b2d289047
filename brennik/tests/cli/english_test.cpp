// brennik-cli under an English locale: the core's lines come in English, and
// the reason it names for a failure is the one it names for the Russian log.
#include <cstdlib>
#include <optional>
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
  std::pair<CliRun, CliRun> runInBoth(const std::string& args) {
    const EnvironmentVariable all("LC_ALL", "C.UTF-8");
    const EnvironmentVariable messages("LC_MESSAGES", std::nullopt);
    const EnvironmentVariable lang("LANG", std::nullopt);
    CliRun russian;
    {
      const EnvironmentVariable language("LANGUAGE", std::nullopt);
      russian = run(args);
    }
    const EnvironmentVariable language("LANGUAGE", "en");
    return {russian, run(args)};
  }
};

TEST_F(EnglishCliTest, EachFailureHasTheSameReasonInEitherLanguage) {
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
    const char* reason;  // the start of what it says
  } cases[] = {
      {"--emulate --emulate-image chip.img verify other.bin", "brennik-cli: the chip differs from the file in 1 bytes"},
      {"--emulate write small.bin", "brennik-cli: the file \"small.bin\" holds 1000 bytes, the chip Am29F010"},
      {"--emulate write large.bin", "brennik-cli: the file \"large.bin\" holds 131073 bytes, the chip Am29F010"},
      {"--emulate read exists.bin", "brennik-cli: the file to save to exists already"},
      {"--emulate --chip ABCD identify", "brennik-cli: --chip: the chip table has no record with that Code"},
      {"--emulate --emulate-faults 'waiting@1:0' identify", "brennik-cli: no chip answered"},
      {"--emulate --emulate-faults 'flip@33:1' write chip.img", "brennik-cli: verification failed: 1 bytes"},
      {"--emulate --emulate-faults 'flip@1:1' erase", "brennik-cli: the erase left 1 bytes that are not FFh"},
  };
  for (const auto& c : cases) {
    const auto [russian, english] = runInBoth(c.args);
    EXPECT_EQ(english.exitCode, russian.exitCode) << c.args;
    EXPECT_EQ(reasonLine(russian.err).rfind(c.reason, 0), 0U) << c.args << "\n" << russian.err;
    EXPECT_EQ(reasonLine(english.err), reasonLine(russian.err)) << c.args << "\n" << english.err;
    // The log itself is in English: the language did change.
    EXPECT_TRUE(holdsCyrillic(russian.out)) << c.args;
    EXPECT_FALSE(holdsCyrillic(english.out)) << c.args << "\n" << english.out;
  }
  EXPECT_EQ(contents("exists.bin"), "");
  // A missing file is found before the programmer is opened: no log at all.
  const auto [russian, english] = runInBoth("--emulate verify missing.bin");
  EXPECT_EQ(russian.exitCode, 5);
  EXPECT_EQ(english.exitCode, 5);
  EXPECT_EQ(reasonLine(russian.err), "brennik-cli: the file \"missing.bin\" does not exist; the programmer was not touched");
  EXPECT_EQ(english.err, russian.err);
  EXPECT_EQ(russian.out + english.out, "");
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
