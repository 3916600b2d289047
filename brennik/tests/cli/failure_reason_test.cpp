// brennik-cli's reason for a failure, read off the core's lines: the same
// reason found in English as in Russian, and given in the lines' language,
// for the lines and boxes the emulator cannot bring about (the CLI runs in
// english_test.cpp cover the ones it can).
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
#include "testsupport/cyrillic.h"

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
  const std::string russianCatchAll = reasonFor({"nothing", [] { return std::vector<std::string>{}; }});
  const std::string russianEraseFailed =
      reasonFor({"erase failed (box)", [] { return std::vector<std::string>{EraseReportedFailed}; }});
  const EnglishTexts english;
  ASSERT_EQ(textLanguage(), "en") << "the build's catalogue in " BRENNIK_LOCALE_DIR;
  std::vector<std::string> inEnglish;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NE(cases[i].lines(), russianLines[i]) << cases[i].name;  // the lines are English now
    inEnglish.push_back(reasonFor(cases[i]));
    // Each names its own reason, not the catch-all one, in the lines' language.
    EXPECT_NE(russian[i], russianCatchAll) << cases[i].name;
    EXPECT_NE(inEnglish[i], "the operation reported a failure (see the lines above)") << cases[i].name;
    EXPECT_FALSE(testsupport::holdsCyrillic(inEnglish[i])) << inEnglish[i];
    EXPECT_TRUE(testsupport::holdsCyrillic(russian[i])) << russian[i];
  }
  // The same reason found in either language: cases that share one in Russian share it in English.
  for (std::size_t i = 0; i < cases.size(); ++i)
    for (std::size_t j = 0; j < cases.size(); ++j)
      EXPECT_EQ(russian[i] == russian[j], inEnglish[i] == inEnglish[j]) << cases[i].name << " / " << cases[j].name;
  EXPECT_EQ(inEnglish[0],
            "the chip was not identified: none of the codes it answered is a Code in the chip table (--chip CODE "
            "chooses a record by hand)");
  EXPECT_EQ(russian[0],
            "чип не определён: ни один из его кодов не является кодом (Code) таблицы чипов (--chip КОД выбирает "
            "запись вручную)");
  // The programmer's own words are the same in every language.
  EXPECT_EQ(russianEraseFailed, "программатор сообщил, что стирание не удалось");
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
  EXPECT_EQ(reasons(), (std::vector<std::string>{
                           "программатор не может адресовать чип того размера, который задаёт таблица чипов",
                           "таблица чипов задаёт этому чипу неизвестный текст размера (Size)"}));
  const EnglishTexts english;
  EXPECT_EQ(reasons(), (std::vector<std::string>{"the programmer cannot address a chip of the size the chip table gives",
                                                 "the chip table gives this chip a Size text that is not known"}));
}

}  // namespace
}  // namespace brennik::cli
