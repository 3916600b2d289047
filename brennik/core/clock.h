#pragma once
// Time as the transfers see it. The real clock is steady; tests use a clock
// they advance by hand so no test waits out a 100 s deadline.
#include <chrono>
#include <cstdint>

namespace brennik {

class StopToken;

using Millis = std::chrono::milliseconds;

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary fixed point; never goes back.
  virtual Millis now() = 0;
  // Blocks the calling thread for the given time (a fake clock just advances).
  virtual void sleepFor(Millis duration) = 0;
  // The same, ending early when `stop` is raised; false when it was.
  virtual bool sleepFor(Millis duration, const StopToken& stop) = 0;
};

class SteadyClock final : public Clock {
 public:
  Millis now() override;
  void sleepFor(Millis duration) override;
  bool sleepFor(Millis duration, const StopToken& stop) override;
};

}  // namespace brennik
