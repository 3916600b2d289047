/*
 * Turns the figures of a long step into one status line and decides when to show it. begin()
 * resets the figures and the start time and shows the line at once. advance() stores the counts on
 * every call but redraws only after the interval since the last showing. end() clears the line,
 * and any advance() that comes after it is ignored until the next begin().
 */
#include "vestral/core/progress.h"

#include <cstdio>

namespace vestral {
namespace {

struct StageWords {
  const char* heading;
  const char* steps;
};

StageWords wordsOf(ProgressStage stage) {
  switch (stage) {
    case ProgressStage::Sending: return {"Sending", "records"};
    case ProgressStage::ReadingFlash: return {"Reading flash", "blocks"};
    case ProgressStage::ReadingEeprom: return {"Reading eeprom", "blocks"};
    case ProgressStage::VerifyingFlash: return {"Verifying flash", "blocks"};
    case ProgressStage::VerifyingEeprom: return {"Verifying eeprom", "blocks"};
  }
  // Reached only for a stage value outside the enumerators.
  return {"Working", "steps"};
}

std::string duration(long long seconds) {
  char text[32];
  // 3725 s prints as "1:02:05" and 125 s as "2:05"; minutes are not padded below an hour.
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

}  // namespace

std::string progressText(const ProgressFigures& f) {
  const StageWords words = wordsOf(f.stage);
  char text[160];
  std::snprintf(text, sizeof text, "%s: %zu/%zu %s, %.1f/%.1f KB", words.heading, f.stepsDone, f.totalSteps, words.steps,
                static_cast<double>(f.bytesDone) / 1024.0, static_cast<double>(f.totalBytes) / 1024.0);
  std::string line = text;
  // Before a second has passed the rate says little.
  if (f.elapsed < Millis{1000} || f.bytesDone == 0) return line + ", -- KB/s, -- left";
  // The rate is the average since begin(): 5632 bytes in 5000 ms gives 1126.4 B/s, shown as 1.1
  // KB/s.
  const double perSecond = static_cast<double>(f.bytesDone) * 1000.0 / static_cast<double>(f.elapsed.count());
  // Bytes reported past the total count as nothing left rather than wrapping the unsigned
  // subtraction.
  const std::size_t left = f.totalBytes > f.bytesDone ? f.totalBytes - f.bytesDone : 0;
  // Rounded to whole seconds: 174899 bytes left at 1126.4 B/s is 155.27 s, which shows as "2:35".
  const auto secondsLeft = static_cast<long long>(static_cast<double>(left) / perSecond + 0.5);
  std::snprintf(text, sizeof text, ", %.1f KB/s, ", perSecond / 1024.0);
  return line + text + duration(secondsLeft) + " left";
}

void ProgressMeter::begin(ProgressStage stage, std::size_t totalSteps, std::size_t totalBytes) {
  const Millis now = clock_.now();
  figures_ = ProgressFigures{stage, 0, totalSteps, 0, totalBytes, Millis{0}};
  started_ = now;
  active_ = true;
  showNow(now);
}

void ProgressMeter::advance(std::size_t stepsDone, std::size_t bytesDone) {
  if (!active_) return;
  figures_.stepsDone = stepsDone;
  figures_.bytesDone = bytesDone;
  const Millis now = clock_.now();
  // lastShown_ is set only by showNow, so a burst of calls inside one interval draws the line
  // once.
  if (now - lastShown_ >= interval_) showNow(now);
}

void ProgressMeter::end() {
  if (!active_) return;
  active_ = false;
  line_.clear();
}

void ProgressMeter::showNow(Millis now) {
  figures_.elapsed = now - started_;
  lastShown_ = now;
  line_.show(progressText(figures_));
}

}  // namespace vestral
