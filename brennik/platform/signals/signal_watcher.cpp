#include "brennik/platform/signals/signal_watcher.h"

#include <pthread.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "brennik/core/exit_codes.h"

namespace brennik {
namespace {

void writeToStandardError(const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n <= 0) return;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

static_assert(exit_code::EndedBySignal(SIGINT) == exit_code::Interrupted);

}  // namespace

SignalWatcher::SignalWatcher(std::string program) : program_(std::move(program)) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  sigaddset(&signals_, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals_, &previousMask_);
  thread_ = std::thread([this] { waitForSignals(); });
}

SignalWatcher::~SignalWatcher() {
  // The run is ending on its own: wake the waiting thread with one of its
  // signals, flagged as ours.
  stopping_.store(true);
  pthread_kill(thread_.native_handle(), SIGTERM);
  thread_.join();
  pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

void SignalWatcher::watch(Programmer* programmer) {
  const std::lock_guard lock(mutex_);
  programmers_.push_back(programmer);
}

void SignalWatcher::unwatch(Programmer* programmer) {
  const std::lock_guard lock(mutex_);
  std::erase(programmers_, programmer);
}

void SignalWatcher::waitForSignals() {
  int signal = 0;
  while (sigwait(&signals_, &signal) != 0) {
  }
  if (stopping_.load()) return;
  const std::lock_guard lock(mutex_);  // held to the end: the session cannot go away meanwhile
  std::string line = ::isatty(STDERR_FILENO) == 1 ? "\n" : "";
  line += program_ + ": interrupted";
  for (Programmer* programmer : programmers_) {
    if (const auto removed = programmer->discardOutputInProgress())
      line += "; the unfinished \"" + *removed + "\" is removed";
  }
  writeToStandardError(line + "\n");
  ::_exit(exit_code::EndedBySignal(signal));
}

}  // namespace brennik
