#pragma once
// How far a long step has come: the transmission, a read-back, a
// verification. The steps tell an observer what they have done; the meter
// turns that into one line of figures (records, bytes, rate, time left),
// at most a few times a second, for whatever shows it. No I/O here.
#include <cstddef>
#include <string>
#include <string_view>

#include "vestral/core/clock.h"

namespace vestral {

using Millis = std::chrono::milliseconds;

enum class ProgressStage { Sending, ReadingFlash, ReadingEeprom, VerifyingFlash, VerifyingEeprom };

class Progress {
 public:
  virtual ~Progress() = default;
  // A step begins: `totalSteps` records or blocks holding `totalBytes`.
  virtual void begin(ProgressStage stage, std::size_t totalSteps, std::size_t totalBytes) = 0;
  // So much of it is done (counts from the beginning, not increments).
  virtual void advance(std::size_t stepsDone, std::size_t bytesDone) = 0;
  // The step is over, however it ended.
  virtual void end() = 0;
};

// A step's hold on its observer: none is fine, and the end is told on
// every way out of the step.
class ProgressScope {
 public:
  ProgressScope(Progress* progress, ProgressStage stage, std::size_t totalSteps, std::size_t totalBytes)
      : progress_(progress) {
    if (progress_ != nullptr) progress_->begin(stage, totalSteps, totalBytes);
  }
  ~ProgressScope() {
    if (progress_ != nullptr) progress_->end();
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;
  void advance(std::size_t stepsDone, std::size_t bytesDone) {
    if (progress_ != nullptr) progress_->advance(stepsDone, bytesDone);
  }

 private:
  Progress* progress_;
};

// Where the meter's line goes.
class StatusLine {
 public:
  virtual ~StatusLine() = default;
  // Replaces the line shown (if any) with this text.
  virtual void show(std::string_view text) = 0;
  // Takes the line away.
  virtual void clear() = 0;
};

// The figures of one moment of a step.
struct ProgressFigures {
  ProgressStage stage = ProgressStage::Sending;
  std::size_t stepsDone = 0;
  std::size_t totalSteps = 0;
  std::size_t bytesDone = 0;
  std::size_t totalBytes = 0;
  Millis elapsed{0};
};

// "Sending: 120/3840 records, 5.5/176.3 KB, 1.1 KB/s, 2:38 left". Rate and
// time left show as "--" until a second has passed with bytes done.
std::string progressText(const ProgressFigures& figures);

class ProgressMeter final : public Progress {
 public:
  static constexpr Millis DefaultInterval{250};
  // The clock and the line outlive the meter.
  ProgressMeter(Clock& clock, StatusLine& line, Millis interval = DefaultInterval)
      : clock_(clock), line_(line), interval_(interval) {}

  // Shows the line at once (nothing done yet).
  void begin(ProgressStage stage, std::size_t totalSteps, std::size_t totalBytes) override;
  // Shows the new figures when `interval` has passed since the line was
  // last shown; otherwise only keeps them.
  void advance(std::size_t stepsDone, std::size_t bytesDone) override;
  void end() override;

 private:
  void showNow(Millis now);

  Clock& clock_;
  StatusLine& line_;
  Millis interval_;
  ProgressFigures figures_;
  Millis started_{0};
  Millis lastShown_{0};
  bool active_ = false;
};

}  // namespace vestral
