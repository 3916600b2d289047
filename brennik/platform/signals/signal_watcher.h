#pragma once
// SIGINT, SIGTERM and SIGHUP for both front ends. The signals are blocked in
// every thread and one thread waits for them, so what they do runs as
// ordinary code rather than in a handler: it calls the front end's handler,
// which raises the running operation's stop (or, with nothing running, ends
// the program its own way). The front end ends with 128 + the first signal's
// number (130 for Ctrl-C) once the operation has unwound. A signal ignored
// when the program starts (nohup, `&` in a script) is left ignored.
// SIGPIPE and SIGXFSZ are ignored as well: a closed output or a file over
// the size limit (ulimit -f) is a failed write, which the front end reports
// and ends on, not a death in the middle of a transfer.
#include <signal.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace brennik {

class SignalWatcher {
 public:
  using Handler = std::function<void(int signal)>;

  // Must be made before any other thread, so that they all inherit the mask.
  // `program` starts the line interruptedLine() gives ("brennik-cli: interrupted").
  explicit SignalWatcher(std::string program);
  ~SignalWatcher();
  SignalWatcher(const SignalWatcher&) = delete;
  SignalWatcher& operator=(const SignalWatcher&) = delete;

  // The first signal that arrived; 0 before any.
  int signal() const { return first_.load(); }
  // The exit code for it: 128 + the signal's number.
  int exitCode() const;
  // "<program>: interrupted", the line a front end writes on standard error.
  std::string interruptedLine() const { return program_ + ": interrupted"; }

  // Calls `handler` on the watcher's thread for each signal while the scope
  // lives, and at once for one that arrived before it began.
  class Scope {
   public:
    Scope(SignalWatcher& watcher, Handler handler);
    ~Scope();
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
  struct sigaction previousPipe_{};
  struct sigaction previousFileSize_{};
  std::mutex mutex_;  // held while a handler runs, so a Scope never ends under it
  Handler handler_;
  std::atomic<int> first_{0};
  std::atomic<bool> stopping_{false};
  int wake_ = 0;  // a watched signal, sent to the thread to end it; 0 when none is watched
  std::thread thread_;
};

}  // namespace brennik
