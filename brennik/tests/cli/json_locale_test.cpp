// brennik-cli's documents and figures under locales whose decimal mark is a
// comma: every JSON document stays JSON, every number keeps its point.
#include <gtest/gtest.h>
#include <locale.h>

#include <filesystem>
#include <regex>
#include <string>

#include "brennik/tests/cli/cli_fixture.h"
#include "brennik/tests/cli/json_document.h"

namespace {

// newlocale returns null for a locale the system lacks. A handle it does return is freed at once,
// since only its existence is checked.
bool installed(const char* locale) {
  const locale_t handle = ::newlocale(LC_ALL_MASK, locale, nullptr);
  if (handle == nullptr) return false;
  ::freelocale(handle);
  return true;
}

class JsonUnderLocaleTest : public CliTest, public testing::WithParamInterface<const char*> {
 protected:
  // The parameter is a line of environment assignments. A test whose parameter names ru_RU or
  // de_DE is skipped where that locale is missing, before the string is handed to
  // cleanEnvironment.
  void SetUp() override {
    const std::string environment = GetParam();
    for (const char* locale : {"ru_RU.UTF-8", "de_DE.UTF-8"}) {
      if (environment.find(locale) != std::string::npos && !installed(locale)) {
        GTEST_SKIP() << locale << " is not installed (scripts/install-deps generates it)";
      }
    }
    cleanEnvironment = environment;
    std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir / "chips.db");
  }
};

TEST_P(JsonUnderLocaleTest, EveryDocumentIsJsonAndEveryNumberKeepsItsPoint) {
  const struct {
    const char* args;
    const char* file;  // the document's file, or null for standard output
  } runs[] = {
      {"--emulate --emulate-instant --json identify", nullptr},
      {"--emulate --emulate-instant --json read", nullptr},
      {"--emulate --emulate-instant --report run.json identify", "run.json"},
      {"--emulate-count 2 --emulate-instant --emulate-faults ',refuse@1' --json --all identify", nullptr},
      {"--emulate-count 2 --json --list", nullptr},
      {"--json chips list Am29", nullptr},
      {"--chips nowhere.db --json chips list", nullptr},
  };
  // The pattern wants three decimals after a point, then a comma or closing brace. "seconds":
  // 0.004, matches, while a comma decimal mark, as in 0,004, does not.
  const std::regex seconds("\"seconds\": [0-9]+\\.[0-9]{3}[,}]");
  for (const auto& each : runs) {
    SCOPED_TRACE(each.args);
    // Removing the report first makes the --report run write it anew, so a file left by an earlier
    // run is never what gets parsed.
    std::filesystem::remove(dir / "run.json");
    const CliRun r = run(each.args);
    const std::string text = each.file != nullptr ? contents(each.file) : r.out;
    const auto document = jsontest::Parse(text);
    ASSERT_TRUE(document.has_value()) << "not one JSON document: " << text;
    EXPECT_TRUE(document->has("exit_code")) << text;
    // The document's exit_code must equal the process's own exit status.
    EXPECT_EQ(document->operator[]("exit_code").number, r.exitCode) << text;
    EXPECT_TRUE(document->has("reason")) << text;
    if (text.find("\"seconds\"") != std::string::npos) EXPECT_TRUE(std::regex_search(text, seconds)) << text;
  }
  // The summary table's seconds, too.
  const CliRun table = run("--emulate-count 2 --emulate-instant --all identify");
  EXPECT_EQ(table.exitCode, 0) << table.err;
  // The summary table's seconds have two decimals, as in 0.00, set between two-space gaps.
  EXPECT_TRUE(std::regex_search(summaryRow(table, "emu-1"), std::regex("  [0-9]+\\.[0-9]{2}  "))) << table.out;
}

// A Russian and a German desktop, and English texts with Russian numbers.
INSTANTIATE_TEST_SUITE_P(Locales, JsonUnderLocaleTest,
                         testing::Values("LANG=ru_RU.UTF-8", "LC_ALL=de_DE.UTF-8",
                                         "LANG=ru_RU.UTF-8 LANGUAGE=ru:en", "LANGUAGE=en LC_ALL=ru_RU.UTF-8"),
                         [](const testing::TestParamInfo<const char*>& param) {
                           // Instances are named by their index, because the parameter strings
                           // hold '=' and spaces, which gtest does not allow in test names.
                           return std::to_string(param.index);
                         });

}  // namespace
