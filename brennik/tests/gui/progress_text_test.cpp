/*
 * Checks the progress line: bytes in whole KB, then a rate and time left once time has passed. For
 * 16384 of 65536 bytes in 1000 ms: 16 KB/s, 48 KB left, so 3 s.
 */
#include "brennik/gui/progress_text.h"

#include <gtest/gtest.h>

namespace brennik::gui {
namespace {

TEST(ProgressTextTest, BytesRateAndTimeLeft) {
  struct Case {
    std::uint64_t done, total;
    std::int64_t elapsedMs;
    const char* expected;
  };
  // The rate appears only after elapsed time is non-zero, the time left only before completion.
  const Case cases[] = {
      {0, 65536, 0, "Чтение: 0 из 64 КБ"},
      {4096, 65536, 0, "Чтение: 4 из 64 КБ"},
      {16384, 65536, 1000, "Чтение: 16 из 64 КБ, 16 КБ/с, осталось 3 с"},
      {1024, 8192, 1000, "Чтение: 1 из 8 КБ, 1.0 КБ/с, осталось 7 с"},
      {65536, 65536, 500, "Чтение: 64 из 64 КБ, 128 КБ/с"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(progressText(QString::fromUtf8("Чтение"), c.done, c.total, c.elapsedMs), QString::fromUtf8(c.expected));
  }
}

}  // namespace
}  // namespace brennik::gui
