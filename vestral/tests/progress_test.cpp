#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vestral/core/clock.h"
#include "vestral/core/progress.h"

namespace vestral {
namespace {

using std::chrono::milliseconds;

// Keeps what the meter shows; "" stands for a clear.
struct RecordedLine final : StatusLine {
  void show(std::string_view text) override { shown.emplace_back(text); }
  void clear() override { shown.emplace_back(); }
  std::vector<std::string> shown;
};

TEST(ProgressMeter, FiguresOfEachStage) {
  struct Case {
    ProgressFigures figures;
    std::string text;
  };
  const std::vector<Case> cases{
      // nothing to go by yet: no rate, no time left
      {{ProgressStage::Sending, 0, 3840, 0, 184320, milliseconds{0}},
       "Sending: 0/3840 records, 0.0/180.0 KB, -- KB/s, -- left"},
      {{ProgressStage::Sending, 40, 3840, 1920, 184320, milliseconds{900}},
       "Sending: 40/3840 records, 1.9/180.0 KB, -- KB/s, -- left"},
      // 960 B/s: 180 KB less 9.4 KB is 182 s away
      {{ProgressStage::Sending, 200, 3840, 9600, 184320, milliseconds{10000}},
       "Sending: 200/3840 records, 9.4/180.0 KB, 0.9 KB/s, 3:02 left"},
      {{ProgressStage::ReadingFlash, 64, 128, 32768, 65536, milliseconds{16000}},
       "Reading flash: 64/128 blocks, 32.0/64.0 KB, 2.0 KB/s, 0:16 left"},
      {{ProgressStage::VerifyingEeprom, 4, 4, 2048, 2048, milliseconds{2000}},
       "Verifying eeprom: 4/4 blocks, 2.0/2.0 KB, 1.0 KB/s, 0:00 left"},
      // past an hour the hours show
      {{ProgressStage::ReadingEeprom, 1, 4, 1, 4001, milliseconds{1000}},
       "Reading eeprom: 1/4 blocks, 0.0/3.9 KB, 0.0 KB/s, 1:06:40 left"},
      {{ProgressStage::VerifyingFlash, 1, 2, 512, 1024, milliseconds{1000}},
       "Verifying flash: 1/2 blocks, 0.5/1.0 KB, 0.5 KB/s, 0:01 left"},
  };
  for (const Case& c : cases) EXPECT_EQ(progressText(c.figures), c.text);
}

TEST(ProgressMeter, ShowsAtMostFourTimesASecondAndClearsAtTheEnd) {
  ManualClock clock(milliseconds{5000});
  RecordedLine line;
  ProgressMeter meter(clock, line);
  {
    ProgressScope scope(&meter, ProgressStage::Sending, 100, 10000);
    ASSERT_EQ(line.shown.size(), 1u) << "shown at once";
    EXPECT_EQ(line.shown[0], "Sending: 0/100 records, 0.0/9.8 KB, -- KB/s, -- left");
    // many records within one interval: one line at its end
    for (std::size_t record = 1; record <= 40; ++record) {
      clock.advance(milliseconds{10});
      scope.advance(record, record * 100);
    }
    ASSERT_EQ(line.shown.size(), 2u);
    EXPECT_EQ(line.shown[1], "Sending: 25/100 records, 2.4/9.8 KB, -- KB/s, -- left");
    clock.advance(milliseconds{1000});
    scope.advance(60, 6000);  // 6000 B in 1.4 s
    ASSERT_EQ(line.shown.size(), 3u);
    EXPECT_EQ(line.shown[2], "Sending: 60/100 records, 5.9/9.8 KB, 4.2 KB/s, 0:01 left");
  }
  ASSERT_EQ(line.shown.size(), 4u);
  EXPECT_EQ(line.shown[3], "") << "the step's end clears the line";
  clock.advance(milliseconds{1000});
  meter.advance(70, 7000);
  meter.end();
  EXPECT_EQ(line.shown.size(), 4u) << "nothing after the end";
  // A step without an observer runs all the same.
  ProgressScope none(nullptr, ProgressStage::ReadingFlash, 1, 512);
  none.advance(1, 512);
}

}  // namespace
}  // namespace vestral
