// brennik-cli's reason for a failure, read off the core's lines: the same in
// English as in Russian, for the lines and boxes the emulator cannot bring
// about (the CLI runs in english_test.cpp cover the ones it can).
#include <gtest/gtest.h>
#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "brennik/cli/failure_reason.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/localized.h"
#include "brennik/core/log_texts.h"

namespace brennik::cli {
namespace {

class NoLog final : public OperationLog {
 public:
  void append(std::string_view) override {}
};

// The build's catalogue in use with LANGUAGE=en under C.UTF-8 while this
// lives; the locale and LANGUAGE as they were after (the texts in Russian).
class EnglishTexts {
 public:
  EnglishTexts() : locale_(std::setlocale(LC_ALL, nullptr)) {
    if (const char* language = std::getenv("LANGUAGE")) language_ = language;
    ::setenv("LANGUAGE", "en", 1);
    bindtextdomain(TextDomain, BRENNIK_LOCALE_DIR);
    bind_textdomain_codeset(TextDomain, "UTF-8");
    // Setting the locale also drops the translations gettext has cached.
    std::setlocale(LC_ALL, "C.UTF-8");
  }
  ~EnglishTexts() {
    if (language_) {
      ::setenv("LANGUAGE", language_->c_str(), 1);
    } else {
      ::unsetenv("LANGUAGE");
    }
    std::setlocale(LC_ALL, locale_.c_str());
  }
  EnglishTexts(const EnglishTexts&) = delete;
  EnglishTexts& operator=(const EnglishTexts&) = delete;

 private:
  std::string locale_;
  std::optional<std::string> language_;
};

struct Case {
  const char* name;
  std::function<std::vector<std::string>()> lines;  // in the language in use
};

std::string reasonFor(const Case& c) {
  NoLog shown;
  FailureReason reason(shown);
  for (const std::string& line : c.lines()) reason.append(line);
  return reason.operationFailed();
}

std::string line(const Text& text) { return text.str(); }
std::string line(const Text& pattern, const std::string& value) { return fill(pattern.str(), {value}); }

TEST(FailureReasonTest, NamesTheSameReasonForTheEnglishLinesAsForTheRussianOnes) {
  using namespace log_text;
  const std::vector<Case> cases = {
      {"not identified", [] { return std::vector{line(NotIdentified)}; }},
      {"empty socket", [] { return std::vector{line(NotIdentified), line(NoChipAnswered)}; }},
      {"no such code", [] { return std::vector{line(NoRecordForCode, "ABCD")}; }},
      {"not created", [] { return std::vector{line(FileNotCreated, "/no/x.bin")}; }},
      {"not opened", [] { return std::vector{line(FileNotOpened, "x.bin")}; }},
      {"write algorithm", [] { return std::vector{line(WriteAlgorithmUnknown)}; }},
      {"type algorithm", [] { return std::vector{line(TypeAlgorithmUnknown)}; }},
      {"erase algorithm", [] { return std::vector{line(EraseAlgorithmUnknown)}; }},
      {"erase algorithm unfit", [] { return std::vector{line(EraseAlgorithmUnfit)}; }},
      {"erase wait", [] { return std::vector{line(EraseWaitUnknown)}; }},
      {"write refused", [] { return std::vector{line(WriteCommandRefused)}; }},
      {"write failed", [] { return std::vector{line(WriteReportedFailed)}; }},
      {"read failed", [] { return std::vector{line(ReadReportedFailed)}; }},
      {"read refused (box)", [] { return std::vector{line(ReadCommandRefused)}; }},
      {"erase refused (box)", [] { return std::vector{line(EraseCommandRefused)}; }},
      {"no file", [] { return std::vector{line(VerifyCancelled)}; }},
      {"wrong size", [] { return std::vector{"  " + line(LargerFile), line(WriteCancelled)}; }},
      {"missing file", [] { return std::vector{line(FileNotFound, "x.bin"), line(ReadCancelled)}; }},
      {"errors", [] { return std::vector{line(WriteErrors, "7")}; }},
      {"not erased", [] { return std::vector{line(NotErased, "12")}; }},
      {"not blank", [] { return std::vector{fill(NotBlank.str(), {"1ABCD", "00"})}; }},
      {"differs", [] { return std::vector{line(DiffersFromFile, "3")}; }},
      {"table error", [] { return std::vector{line(OperationError, "no field Type")}; }},
  };
  std::vector<std::string> russian;
  std::vector<std::vector<std::string>> russianLines;
  for (const Case& c : cases) {
    russian.push_back(reasonFor(c));
    russianLines.push_back(c.lines());
  }
  ASSERT_EQ(textLanguage(), "ru");
  const EnglishTexts english;
  ASSERT_EQ(textLanguage(), "en") << "the build's catalogue in " BRENNIK_LOCALE_DIR;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NE(cases[i].lines(), russianLines[i]) << cases[i].name;  // the lines are English now
    EXPECT_EQ(reasonFor(cases[i]), russian[i]) << cases[i].name;
    // Each names its own reason, not the catch-all one.
    EXPECT_NE(russian[i], "the operation reported a failure (see the lines above)") << cases[i].name;
  }
  // The programmer's own words are the same in every language.
  EXPECT_EQ(reasonFor({"erase failed (box)", [] { return std::vector<std::string>{EraseReportedFailed}; }}),
            "the programmer reported the erase as failed");
}

TEST(FailureReasonTest, FatalEndsOfTheChipTableAreNamedInEitherLanguage) {
  const auto reasons = [] {
    return std::vector{
        FailureReason::runEnded(ProgramEnd(exit_code::Fatal, fill(log_text::BadAddressCall.str(), {"12345"}))),
        FailureReason::runEnded(ProgramEnd(exit_code::Fatal, log_text::SizeTextError.str())),
    };
  };
  const auto russian = reasons();
  EXPECT_EQ(russian[0], "the programmer cannot address a chip of the size the chip table gives");
  EXPECT_EQ(russian[1], "the chip table gives this chip a Size text that is not known");
  const EnglishTexts english;
  EXPECT_EQ(reasons(), russian);
}

}  // namespace
}  // namespace brennik::cli
