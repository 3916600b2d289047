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
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // One the starting shell ignores (nohup, a background job) stays
    // ignored: blocked for sigwait, it would be queued and taken after all.
    struct sigaction current{};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&signals_, signal);
    if (wake_ == 0) wake_ = signal;
  }
  pthread_sigmask(SIG_BLOCK, &signals_, &previousMask_);
  if (wake_ != 0) thread_ = std::thread([this] { waitForSignals(); });
}

SignalWatcher::~SignalWatcher() {
  // The run is ending on its own: wake the waiting thread with one of its
  // signals, flagged as ours.
  stopping_.store(true);
  if (thread_.joinable()) {
    pthread_kill(thread_.native_handle(), wake_);
    thread_.join();
  }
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
