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

}  // namespace vestral
