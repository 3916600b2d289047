#include "vestral/platform/signal_handlers.h"

#include <atomic>

namespace vestral {
namespace {

// A signal handler reaches the program only through a static; this one
// pointer is the whole of it.
std::atomic<StopSignal*> target{nullptr};

extern "C" void raiseStop(int) {
  if (StopSignal* stop = target.load()) stop->raise();
}

}  // namespace

SignalHandlers::SignalHandlers(StopSignal& stop) {
  target.store(&stop);
  struct sigaction action {};
  action.sa_handler = raiseStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read or drain returns at once
  sigaction(SIGINT, &action, &previousInt_);
  sigaction(SIGTERM, &action, &previousTerm_);
  sigaction(SIGHUP, &action, &previousHup_);
}

SignalHandlers::~SignalHandlers() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
  sigaction(SIGHUP, &previousHup_, nullptr);
  target.store(nullptr);
}

}  // namespace vestral
