#pragma once
// Milliseconds as the run sees them (statistics, time-outs that the core
// measures itself). Tests use a clock they advance by hand.
#include <chrono>

namespace vestral {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::milliseconds now() = 0;
};

class SteadyClock final : public Clock {
 public:
  std::chrono::milliseconds now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
};

// A clock that moves only when told: tests and the in-process boot-loader
// emulator advance it instead of waiting.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::milliseconds start = std::chrono::milliseconds{0}) : now_(start) {}
  std::chrono::milliseconds now() override { return now_; }
  void advance(std::chrono::milliseconds by) { now_ += by; }
  void advanceTo(std::chrono::milliseconds to) {
    if (to > now_) now_ = to;
  }

 private:
  std::chrono::milliseconds now_;
};

}  // namespace vestral
