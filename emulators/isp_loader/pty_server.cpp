#include "emulators/isp_loader/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace isp_loader {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

PtyServer::PtyServer(LineDevice& engine) : engine_(engine) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) fail("posix_openpt");
  if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    closeAll();
    fail("grantpt/unlockpt");
  }
  std::array<char, 128> name{};
  if (::ptsname_r(master_, name.data(), name.size()) != 0) {
    closeAll();
    fail("ptsname_r");
  }
  slavePath_ = name.data();
  slaveHold_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slaveHold_ < 0) {
    closeAll();
    fail("open pty slave");
  }
  struct termios tio {};
  if (::tcgetattr(slaveHold_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(slaveHold_, TCSANOW, &tio);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyServer::~PtyServer() { closeAll(); }

void PtyServer::closeAll() {
  if (master_ >= 0) ::close(master_);
  if (slaveHold_ >= 0) ::close(slaveHold_);
  master_ = slaveHold_ = -1;
}

void PtyServer::serve(int stopFd) {
  // One timeline for the whole session: the engine gives every output byte
  // its due time on it, and each round sleeps until the next one is due, so
  // a late wake-up delays that byte but never shifts the bytes after it.
  // Bytes are due a few tens of microseconds apart at 115200 Bd: the
  // kernel's default 50 us slack on the timed poll would push each one late.
  ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const auto start = std::chrono::steady_clock::now();
  const auto now = [&] { return std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - start); };
  std::array<char, 4096> buffer{};
  // Due output the pty has not taken yet (its buffer is full when the host
  // does not read). Kept here rather than waited for, so that the stop
  // descriptor is always heard.
  std::string unsent;
  while (master_ >= 0) {
    const short wanted = static_cast<short>(POLLIN | (unsent.empty() ? 0 : POLLOUT));
    std::array<pollfd, 2> fds{pollfd{master_, wanted, 0}, pollfd{stopFd, POLLIN, 0}};
    timespec span{};
    timespec* timeout = nullptr;
    if (const auto due = engine_.nextOutputDue()) {
      Micros left = std::max(Micros(0), *due - now());
      // Sleep up to the spin window, then look without sleeping until due.
      left = left > spinWindow_ ? left - spinWindow_ : Micros(0);
      span.tv_sec = static_cast<time_t>(left.count() / 1'000'000);
      span.tv_nsec = static_cast<long>(left.count() % 1'000'000) * 1000;
      timeout = &span;
    }
    if (::ppoll(fds.data(), fds.size(), timeout, nullptr) < 0) {
      if (errno == EINTR) continue;
      fail("ppoll");
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      errno = EIO;
      fail("pty master");
    }
    if (fds[0].revents & POLLIN) {
      while (true) {
        const ssize_t count = ::read(master_, buffer.data(), buffer.size());
        if (count > 0) {
          engine_.receive(std::string_view(buffer.data(), static_cast<std::size_t>(count)), now());
          continue;
        }
        if (count < 0 && errno == EINTR) continue;
        break;  // EAGAIN: all read
      }
    }
    if (engine_.closed()) {
      closeAll();  // the port vanishes under the host
      return;
    }
    unsent += engine_.takeOutput(now());
    while (!unsent.empty()) {
      const ssize_t count = ::write(master_, unsent.data(), unsent.size());
      if (count > 0) {
        unsent.erase(0, static_cast<std::size_t>(count));
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // POLLOUT next round
      fail("write to pty");
    }
  }
}

}  // namespace isp_loader
