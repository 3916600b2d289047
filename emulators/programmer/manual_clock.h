#pragma once
// A clock that moves only when told to: sleepFor() advances it at once, so a
// wait on a stalled transfer costs no real time. Safe to share between threads.
// A raised stop ends a sleep before the clock moves, so a test that raises it
// mid-transfer sees the operation stop at that virtual moment.
#include <atomic>

#include "brennik/core/clock.h"
#include "brennik/core/stop_token.h"

namespace programmer_emu {

class ManualClock final : public brennik::Clock {
 public:
  explicit ManualClock(brennik::Millis start = brennik::Millis{1000}) : now_(start.count()) {}
  brennik::Millis now() override { return brennik::Millis{now_.load()}; }
  void sleepFor(brennik::Millis duration) override {
    if (duration.count() > 0) now_.fetch_add(duration.count());
  }
  bool sleepFor(brennik::Millis duration, const brennik::StopToken& stop) override {
    if (stop.raised()) return false;
    sleepFor(duration);
    return true;
  }
  void advance(brennik::Millis duration) { sleepFor(duration); }

 private:
  std::atomic<brennik::Millis::rep> now_;
};

}  // namespace programmer_emu
