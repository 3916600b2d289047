#include "vestral/platform/signal_handlers.h"

#include <atomic>

namespace vestral {
namespace {

// A signal handler reaches the program only through a static; this one
// pointer is the whole of it.
std::atomic<StopSignal*> target{nullptr};

extern "C" void raiseStop(int signal) {
  StopSignal* stop = target.load();
  if (stop == nullptr) return;
  // Ctrl-C is a user at the keyboard; SIGTERM and SIGHUP ask us to end.
  if (signal == SIGINT) stop->raise();
  else stop->raiseEnding();
}

}  // namespace

SignalHandlers::SignalHandlers(StopSignal& stop) {
  target.store(&stop);
  struct sigaction action {};
  action.sa_handler = raiseStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or drain returns at once
  // A signal the shell set to be ignored (nohup, a background job's
  // SIGINT) stays ignored: whoever started us asked for that.
  for (Stopping& stopping : stopping_) {
    sigaction(stopping.signal, nullptr, &stopping.previous);
    const bool ignored = (stopping.previous.sa_flags & SA_SIGINFO) == 0 && stopping.previous.sa_handler == SIG_IGN;
    stopping.installed = !ignored && sigaction(stopping.signal, &action, nullptr) == 0;
  }
  // A closed pipe on the output is a write error (EPIPE) the console
  // reports, not a death in the middle of a transfer; a file over the size
  // limit (ulimit -f) is likewise a write error (EFBIG).
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previousPipe_);
  sigaction(SIGXFSZ, &ignore, &previousFileSize_);
}

SignalHandlers::~SignalHandlers() {
  for (const Stopping& stopping : stopping_)
    if (stopping.installed) sigaction(stopping.signal, &stopping.previous, nullptr);
  sigaction(SIGPIPE, &previousPipe_, nullptr);
  sigaction(SIGXFSZ, &previousFileSize_, nullptr);
  target.store(nullptr);
}

}  // namespace vestral
