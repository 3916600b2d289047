#include "brennik/platform/signals/signal_watcher.h"

#include <pthread.h>

#include <utility>

#include "brennik/core/exit_codes.h"

namespace brennik {
namespace {
static_assert(exit_code::EndedBySignal(SIGINT) == exit_code::Interrupted);
}  // namespace

SignalWatcher::SignalWatcher(std::string program) : program_(std::move(program)) {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe_);
  sigaction(SIGXFSZ, &ignore, &previousFileSize_);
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
  sigaction(SIGPIPE, &previousPipe_, nullptr);
  sigaction(SIGXFSZ, &previousFileSize_, nullptr);
}

int SignalWatcher::exitCode() const { return exit_code::EndedBySignal(signal()); }

void SignalWatcher::waitForSignals() {
  for (;;) {
    int signal = 0;
    if (sigwait(&signals_, &signal) != 0) continue;
    if (stopping_.load()) return;
    int expected = 0;
    first_.compare_exchange_strong(expected, signal);
    const std::lock_guard lock(mutex_);
    if (handler_) handler_(signal);
  }
}

SignalWatcher::Scope::Scope(SignalWatcher& watcher, Handler handler) : watcher_(watcher) {
  const std::lock_guard lock(watcher_.mutex_);
  watcher_.handler_ = std::move(handler);
  if (const int early = watcher_.signal(); early != 0) watcher_.handler_(early);
}

SignalWatcher::Scope::~Scope() {
  const std::lock_guard lock(watcher_.mutex_);
  watcher_.handler_ = nullptr;
}

}  // namespace brennik
