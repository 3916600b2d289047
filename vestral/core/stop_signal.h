#pragma once
// Raised once (Ctrl-C, SIGTERM, SIGHUP), never lowered: the abort flag and
// the stop event of every wait in one object. Raising it is async-signal-safe.
#include <atomic>

namespace vestral {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void raise() noexcept;           // safe inside a signal handler
  bool raised() const noexcept;
  // A descriptor that polls readable once raised (for poll() in the port layer).
  int fd() const noexcept { return fd_; }

 private:
  std::atomic<bool> raised_{false};
  int fd_ = -1;
};

}  // namespace vestral
