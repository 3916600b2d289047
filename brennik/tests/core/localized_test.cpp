// fill(): where values go in a pattern, and what stays as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brennik/core/localized.h"
#include "brennik/core/log_texts.h"

namespace brennik {
namespace {

struct FillCase {
  const char* pattern;
  std::vector<std::string> values;
  const char* expected;
};

// Two values at most (fill takes an initializer list, so the table holds
// the values and the call spreads them).
std::string fillWith(const FillCase& c) {
  switch (c.values.size()) {
    case 0: return fill(c.pattern, {});
    case 1: return fill(c.pattern, {c.values[0]});
    default: return fill(c.pattern, {c.values[0], c.values[1]});
  }
}

TEST(Fill, PutsValuesWhereThePatternSaysAndKeepsTheRest) {
  const FillCase cases[] = {
      {"  Записано %1 байт из %2.", {"4096", "131072"}, "  Записано 4096 байт из 131072."},
      {"%2 of %1", {"a", "b"}, "b of a"},                          // a translation may reorder
      {"%1%1", {"x"}, "xx"},                                       // a value used twice
      {"no values", {}, "no values"},
      {"  %1", {"%2 stays"}, "  %2 stays"},                        // a value is never filled in itself
      {"50%% done, %1", {"ok"}, "50% done, ok"},                   // %% is one %
      {"%3 and %", {"a"}, "%3 and %"},                             // no such value, a lone % at the end
      {"100% sure", {}, "100% sure"},                              // % before anything else stays
      {"%1", {""}, ""},
      {"Таблица чипов: %1", {"/t/chips.db"}, "Таблица чипов: /t/chips.db"},
  };
  for (const FillCase& c : cases) EXPECT_EQ(fillWith(c), c.expected) << c.pattern;
}

TEST(Fill, ValueInGivesBackWhatAPatternWasFilledWith) {
  const Text pattern = log_text::DiffersFromFile;
  EXPECT_EQ(log_text::valueIn(fill(pattern.str(), {"12"}), pattern), "12");
  EXPECT_EQ(log_text::valueIn(fill(log_text::OperationError.str(), {"в таблице: нет"}), log_text::OperationError),
            "в таблице: нет");
  // Same start, other end: not this pattern.
  EXPECT_FALSE(log_text::valueIn(fill(log_text::NotErased.str(), {"3"}), log_text::WriteErrors));
  EXPECT_FALSE(log_text::valueIn("  Чип", log_text::WriteErrors));
  // A text without %1 has no value to give.
  EXPECT_FALSE(log_text::valueIn(log_text::NotIdentified.str(), log_text::NotIdentified));
}

}  // namespace
}  // namespace brennik
