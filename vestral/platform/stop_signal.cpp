#include "vestral/core/stop_signal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace vestral {
namespace {

// Never read back: the descriptor stays readable, so every later poll on it
// returns at once.
void signalEvent(int fd) noexcept {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

}  // namespace

StopSignal::StopSignal()
    : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), endingFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (fd_ < 0 || endingFd_ < 0) {
    if (fd_ >= 0) ::close(fd_);
    if (endingFd_ >= 0) ::close(endingFd_);
    throw std::runtime_error("cannot create the stop event");
  }
}

StopSignal::~StopSignal() {
  ::close(fd_);
  ::close(endingFd_);
}

void StopSignal::raise() noexcept {
  raised_.store(true);
  signalEvent(fd_);
}

void StopSignal::raiseEnding() noexcept {
  ending_.store(true);
  signalEvent(endingFd_);
  raise();
}

}  // namespace vestral
