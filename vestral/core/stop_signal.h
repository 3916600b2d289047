#pragma once
// Raised once (Ctrl-C, SIGTERM, SIGHUP), never lowered: the abort flag and
// the stop event of every wait in one object. Raising it is async-signal-safe.
// A stop that asks the program to end (SIGTERM, SIGHUP: a service manager,
// `timeout`, a closed terminal) also marks it as ending: nobody is there to
// press Enter, so the closing prompt is skipped. Ctrl-C keeps the prompt.
#include <atomic>

namespace vestral {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  void raise() noexcept;           // safe inside a signal handler
  void raiseEnding() noexcept;     // raise() and mark the run as ending; signal-safe
  // Inline: core code asks without linking the platform's event descriptors.
  bool raised() const noexcept { return raised_.load(); }
  bool ending() const noexcept { return ending_.load(); }
  // A descriptor that polls readable once raised (for poll() in the port layer).
  int fd() const noexcept { return fd_; }
  // A descriptor that polls readable once the run is ending.
  int endingFd() const noexcept { return endingFd_; }

 private:
  std::atomic<bool> raised_{false};
  std::atomic<bool> ending_{false};
  int fd_ = -1;
  int endingFd_ = -1;
};

}  // namespace vestral
