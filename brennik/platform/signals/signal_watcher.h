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

  // The session whose unfinished output a signal removes; nullptr for none.
  void watch(Programmer* programmer);

  // Watches a session for as long as it lives in the caller's scope.
  class Scope {
   public:
    Scope(SignalWatcher& watcher, Programmer& programmer) : watcher_(watcher) { watcher_.watch(&programmer); }
    ~Scope() { watcher_.watch(nullptr); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    SignalWatcher& watcher_;
  };

 private:
  void waitForSignals();

  std::string program_;
  sigset_t signals_{};
  sigset_t previousMask_{};
  std::mutex mutex_;
  Programmer* programmer_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace brennik
