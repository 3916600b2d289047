#pragma once
// Ends the program (brennik-cli, or the window) promptly on SIGINT, SIGTERM
// or SIGHUP with exit code 128 + the signal's number (130 for Ctrl-C).
// The signals are blocked in every thread and one thread waits for them, so
// the ending runs as ordinary code rather than in a handler: it removes the
// unfinished output of a read in progress, writes one line on standard error
// and leaves with _exit (the worker may be in the middle of a transfer).
#include <signal.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "brennik/core/programmer.h"

namespace brennik {

class SignalWatcher {
 public:
  // Must be made before any other thread, so that they all inherit the mask.
  // `program` starts the line it writes ("brennik-cli: interrupted").
  explicit SignalWatcher(std::string program);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // The sessions whose unfinished output a signal removes (brennik-cli --all
  // runs several at once). Each is added and removed by its Scope.
  void watch(Programmer* programmer);
  void unwatch(Programmer* programmer);

  // Watches a session for as long as it lives in the caller's scope.
  class Scope {
   public:
    Scope(SignalWatcher& watcher, Programmer& programmer) : watcher_(watcher), programmer_(programmer) {
      watcher_.watch(&programmer_);
    }
    ~Scope() { watcher_.unwatch(&programmer_); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    SignalWatcher& watcher_;
    Programmer& programmer_;
  };

 private:
  void waitForSignals();

  std::string program_;
  sigset_t signals_{};
  sigset_t previousMask_{};
  std::mutex mutex_;
  std::vector<Programmer*> programmers_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace brennik
