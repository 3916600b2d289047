/*
 * Implements SteadyClock on std::chrono::steady_clock; the stop-aware sleep waits on the token's
 * condition variable.
 */
#include <thread>

#include "brennik/core/clock.h"
#include "brennik/core/stop_token.h"

namespace brennik {

Millis SteadyClock::now() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::sleepFor(Millis duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

bool SteadyClock::sleepFor(Millis duration, const StopToken& stop) {
  // A zero or negative wait never blocks, but still returns false when the stop is raised.
  if (duration.count() <= 0) return !stop.raised();
  // waitFor returns true once the stop is raised, so the result is inverted: true means the full
  // time passed.
  return !stop.waitFor(duration);
}

}  // namespace brennik
