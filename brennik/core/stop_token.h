#pragma once
// The stop of one operation: raised once (a signal, the window's "Стоп", a
// close, standard output gone), never lowered. Every wait of the operation
// takes it, ends early once it is raised, and the core then unwinds through
// its normal paths. Readable as a flag, waitable, and able to wake a wait
// that sleeps outside this object (libusb's event handling) through a
// callback registered for as long as that wait lasts.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

#include "brennik/core/clock.h"

namespace brennik {

class StopToken {
 public:
  StopToken() = default;
  StopToken(const StopToken&) = delete;
  StopToken& operator=(const StopToken&) = delete;

  // Safe from any thread; the second and later calls change nothing.
  void raise();
  bool raised() const { return raised_.load(std::memory_order_acquire); }
  // Blocks for up to `duration` or until raised; true when raised.
  bool waitFor(Millis duration) const;

  // Calls `wake` (once, from the raising thread) if the token is raised while
  // this object lives. Made after the token was raised, it calls nothing: the
  // waiter checks raised() after registering.
  class Callback {
   public:
    Callback(const StopToken& token, std::function<void()> wake);
    ~Callback();
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;

   private:
    const StopToken& token_;
    std::uint64_t id_;
  };

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::atomic<bool> raised_{false};
  mutable std::uint64_t nextId_ = 0;
  mutable std::map<std::uint64_t, std::function<void()>> callbacks_;
};

// Thrown by a wait that found the operation's stop raised; the operation's
// guard catches it and closes the log bracket. Nothing outside the core sees it.
class OperationStopped : public std::runtime_error {
 public:
  OperationStopped() : std::runtime_error("operation stopped") {}
};

// Throws OperationStopped when `stop` is raised.
inline void ThrowIfStopped(const StopToken& stop) {
  if (stop.raised()) throw OperationStopped();
}

}  // namespace brennik
