#pragma once
// Ctrl-C, SIGTERM and SIGHUP raise the stop signal (the last two as ending
// the run) and SIGPIPE and SIGXFSZ are ignored for as long as the object lives; the
// earlier handlers come back when it goes. One of the three that was ignored
// when the object came (nohup) stays ignored. One at a time.
#include <csignal>

#include "vestral/core/stop_signal.h"

namespace vestral {

class SignalHandlers {
 public:
  explicit SignalHandlers(StopSignal& stop);
  ~SignalHandlers();
  SignalHandlers(const SignalHandlers&) = delete;
  SignalHandlers& operator=(const SignalHandlers&) = delete;

 private:
  struct Stopping {
    int signal;
    bool installed = false;
    struct sigaction previous {};
  };
  Stopping stopping_[3] = {{SIGINT}, {SIGTERM}, {SIGHUP}};
  struct sigaction previousPipe_ {};
  struct sigaction previousFileSize_ {};
};

}  // namespace vestral
