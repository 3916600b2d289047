#include "vestral/platform/posix_serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "vestral/core/stop_signal.h"
#include "vestral/platform/custom_rate.h"
#include "vestral/platform/device_access.h"

namespace vestral {
namespace {

using Steady = std::chrono::steady_clock;

speed_t speedConstant(unsigned rate) {
  switch (rate) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;  // no constant: set through termios2
  }
}

timespec spanOf(std::chrono::nanoseconds span) {
  if (span.count() < 0) span = std::chrono::nanoseconds(0);
  return timespec{static_cast<time_t>(span.count() / 1'000'000'000), static_cast<long>(span.count() % 1'000'000'000)};
}

// What is left to a deadline, to the nanosecond: poll's milliseconds would
// round a sub-millisecond wait up to a whole one.
timespec spanLeft(Steady::time_point deadline) { return spanOf(deadline - Steady::now()); }

// The thread that times the line wakes when its waits end: the kernel's
// default slack of 50 us on every timed sleep is more than half a
// character's time at 115200 Bd.
void tightenTimerSlack() { ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }

bool isMissingModemLine(int error) { return error == ENOTTY || error == EINVAL; }

// How much sooner than the line frees a wire-time hold ends: about what
// waking from a sleep takes on a busy machine. Never more than a quarter of
// the write's own wire time, so that an echo due after a write still comes
// after the write has returned.
constexpr std::chrono::microseconds WakeAllowance{200};

// The character-device majors of Unix 98 pseudo-terminal slaves (/dev/pts).
constexpr unsigned PtySlaveFirstMajor = 136;
constexpr unsigned PtySlaveLastMajor = 143;

}  // namespace

std::string devicePathFor(const std::string& portName) {
  if (portName.size() > 3 && portName.compare(0, 3, "COM") == 0 &&
      portName.find_first_not_of("0123456789", 3) == std::string::npos && portName.size() < 10) {
    const long number = std::stol(portName.substr(3));
    if (number >= 1) return "/dev/ttyS" + std::to_string(number - 1);
  }
  return portName;
}

PosixSerialPort::PosixSerialPort(const StopSignal* stop) : stop_(stop) {}

PosixSerialPort::~PosixSerialPort() { close(); }

void PosixSerialPort::failInUse() const {
  throw PortError("Cannot open serial port " + describedName() + ": it is in use by another program",
                  "close the program that holds it (another vestral, a terminal program such as minicom or screen, "
                  "ModemManager) and run vestral again; fuser -v " +
                      devicePathFor(settings_.name) + " names it");
}

std::string PosixSerialPort::describedName() const {
  std::string port = settings_.name;
  const std::string path = devicePathFor(settings_.name);
  if (path != port) port += " (" + path + ")";
  return port;
}

void PosixSerialPort::fail(const std::string& operation, int error, std::string hint) const {
  throw PortError("Cannot " + operation + " serial port " + describedName() + ": " + std::strerror(error) + " (error " +
                      std::to_string(error) + ")",
                  std::move(hint));
}

void PosixSerialPort::open(const PortSettings& settings) {
  close();
  settings_ = settings;
  const std::string path = devicePathFor(settings.name);
  tightenTimerSlack();
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // A port opened exclusively by another program answers EBUSY.
  if (fd_ < 0 && errno == EBUSY) failInUse();
  // A port that is there but not ours to open: say how to get access.
  if (fd_ < 0 && (errno == EACCES || errno == EPERM)) {
    const int error = errno;
    fail("open", error, deviceAccessHint(path));
  }
  if (fd_ < 0) fail("open", errno);
  const auto giveUp = [this](const std::string& operation) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    fail(operation, error);
  };
  // Another program holding the port shows as a lock we cannot take.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    if (error == EWOULDBLOCK) failInUse();
    fail("lock", error);
  }
  try {
    applyLineSettings();
  } catch (const PortError&) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
  if (::ioctl(fd_, TIOCEXCL) != 0) giveUp("open exclusively");
  // The only change of the modem lines outside -p: low after opening, as
  // the loader's board expects them; resynchronise() and close() leave them.
  const int lines = TIOCM_DTR | TIOCM_RTS;
  modemLines_ = true;
  if (::ioctl(fd_, TIOCMBIC, &lines) != 0) {
    if (isMissingModemLine(errno)) modemLines_ = false;
    else giveUp("lower DTR and RTS on");
  }
  // A pseudo-terminal hands bytes over at once and reports no output queue
  // (TIOCOUTQ reads 0 always): asking on every byte would only cost a call.
  struct stat device {};
  outputQueueKept_ = !(::fstat(fd_, &device) == 0 && S_ISCHR(device.st_mode) &&
                       major(device.st_rdev) >= PtySlaveFirstMajor && major(device.st_rdev) <= PtySlaveLastMajor);
  // Whatever the line held before we opened it is not ours to read.
  ::tcflush(fd_, TCIOFLUSH);
  pending_.clear();
  lineBusyUntil_ = {};
  holdUntil_.reset();
  lowLatency_.emplace(std::make_unique<IoctlSerialFlags>(fd_));
}

void PosixSerialPort::applyLineSettings() {
  struct termios tio {};
  if (::tcgetattr(fd_, &tio) != 0) fail("read the line settings of", errno);
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  // HUPCL would drop DTR and RTS at the last close: a board wired DTR to
  // reset would restart under the user's feet.
  tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | CSTOPB | PARENB | CSIZE | HUPCL);
  tio.c_cflag |= CS8;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  const speed_t speed = speedConstant(settings_.baudRate);
  if (speed != B0) {
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
  }
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) fail("apply the line settings to", errno);
  if (speed == B0 && !setCustomRate(fd_, settings_.baudRate)) fail("set the rate of", errno);
}

void PosixSerialPort::resynchronise() {
  if (fd_ < 0) fail("resynchronise", EBADF);
  justFetched_ = false;
  finishHold();
  if (::tcflush(fd_, TCIOFLUSH) != 0) fail("clear the buffers of", errno);
  applyLineSettings();
  pending_.clear();
  lineBusyUntil_ = {};
}

void PosixSerialPort::close() {
  if (fd_ < 0) return;
  try {
    finishHold();  // the last bytes leave before the port goes
  } catch (const PortError&) {
    // a far side that has gone has no line left to wait for
  }
  holdUntil_.reset();
  justFetched_ = false;
  lowLatency_.reset();  // the driver's flags as we found them
  // Lift the exclusive mode so that the next open (ours included) succeeds.
  ::ioctl(fd_, TIOCNXCL);
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

PosixSerialPort::Arrived PosixSerialPort::fetch(bool checkHangUp) {
  Arrived arrived;
  std::array<char, 4096> buffer;  // filled by read: not cleared on every call
  while (true) {
    const ssize_t count = ::read(fd_, buffer.data(), buffer.size());
    if (count > 0) {
      for (ssize_t i = 0; i < count; ++i) {
        const char c = buffer[static_cast<std::size_t>(i)];
        if (c == '\0') continue;  // dropped, as the driver of a UART would
        pending_ += c;
        arrived.anyCharacter = true;
        if (c == '\n') arrived.lineFeed = true;
      }
      // A short read took all the driver held; what comes after is the
      // next wait's to see.
      if (!checkHangUp && static_cast<std::size_t>(count) < buffer.size()) break;
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (count == 0) {
      // Nothing waiting, or the far side has hung up (a vanished pty or
      // USB adapter reads as end of file): only poll can tell, unless the
      // caller has just polled.
      if (!checkHangUp) break;
      pollfd line{fd_, POLLIN, 0};
      if (::poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLERR))) fail("read from", EIO);
      break;
    }
    fail("read from", errno);
  }
  return arrived;
}

std::size_t PosixSerialPort::write(std::string_view bytes) {
  if (fd_ < 0) fail("write to", EBADF);
  justFetched_ = false;
  finishHold();
  const auto begun = Steady::now();
  const auto deadline = begun + std::chrono::milliseconds(1000 + 100 * bytes.size());
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK) fail("write to", errno);
    if (Steady::now() >= deadline) break;
    pollfd out{fd_, POLLOUT, 0};
    const timespec left = spanLeft(deadline);
    if (::ppoll(&out, 1, &left, nullptr) < 0 && errno != EINTR) fail("write to", errno);
    if (out.revents & POLLNVAL) fail("write to", EBADF);
  }
  // A UART's FIFO or an adapter's buffer may still hold the bytes when the
  // driver's queue is empty, and a pseudo-terminal has no wire at all: the
  // bytes count as sent once their wire time has passed, timed from when
  // the line is free of the ones before. The hold ends a little early
  // (WakeAllowance): a late wake-up would otherwise idle the line before
  // every record, while the next write's bytes are timed from
  // lineBusyUntil_ all the same.
  holdUntil_ = Steady::now();
  if (written > 0 && settings_.baudRate > 0) {
    const auto wireTime =
        std::chrono::nanoseconds(static_cast<long long>(written) * 10'000'000'000LL / settings_.baudRate);
    lineBusyUntil_ = std::max(begun, lineBusyUntil_) + wireTime;
    holdUntil_ = lineBusyUntil_ - std::min<std::chrono::nanoseconds>(WakeAllowance, wireTime / 4);
  }
  writeDeadline_ = deadline;
  // The echo of a longer write begins while its last bytes still go out: a
  // wait that watched the line then would wake for it and sleep on.
  watchWhileSending_ = written <= 1;
  return written;
}

void PosixSerialPort::finishHold() {
  if (!holdUntil_) return;
  const SteadyTime until = *holdUntil_;
  holdUntil_.reset();
  sleepUntil(until);
  // Looked at once the wire time has passed: by then the driver's queue is
  // empty unless the line is held up.
  drain(writeDeadline_);
}

bool PosixSerialPort::outputQueued() const {
  if (!outputQueueKept_) return false;
  int queued = 0;
  if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) return !isMissingModemLine(errno);  // drain() reports the error
  return queued > 0;
}

unsigned PosixSerialPort::pendingEvents(unsigned events) const {
  unsigned seen = NoEvent;
  if ((events & RxChar) && !pending_.empty()) seen |= RxChar;
  if ((events & RxFlag) && pending_.find('\n') != std::string::npos) seen |= RxFlag;
  return seen;
}

void PosixSerialPort::drain(SteadyTime deadline) {
  // tcdrain has no time-out and could wait for ever on a line that never
  // empties; the driver's queue is watched up to the write's deadline instead.
  while (stop_ == nullptr || !stop_->raised()) {
    int queued = 0;
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) {
      if (errno == EINTR) continue;
      if (isMissingModemLine(errno)) return;  // no queue to watch
      fail("drain the output of", errno);
    }
    const auto now = Steady::now();
    if (queued <= 0 || now >= deadline) return;
    // The queue's wire time, at least a millisecond, then look again.
    const unsigned rate = settings_.baudRate > 0 ? settings_.baudRate : 9600;
    const auto wireTime = std::chrono::microseconds(static_cast<long long>(queued) * 10'000'000LL / rate);
    sleepUntil(std::min(deadline, now + std::max<std::chrono::nanoseconds>(wireTime, std::chrono::milliseconds(1))));
  }
}

void PosixSerialPort::sleepUntil(SteadyTime until) const {
  // The deadline is absolute: waking late here does not move it, and the
  // stop signal (a Ctrl-C) ends the sleep at once.
  while (stop_ == nullptr || !stop_->raised()) {
    const auto left = until - Steady::now();
    if (left <= std::chrono::nanoseconds(0)) return;
    if (stop_ == nullptr) {
      const timespec span = spanOf(left);
      ::nanosleep(&span, nullptr);
      continue;
    }
    pollfd stopFd{stop_->fd(), POLLIN, 0};
    const timespec span = spanOf(left);
    const int ready = ::ppoll(&stopFd, 1, &span, nullptr);
    if (ready > 0) return;
    if (ready < 0 && errno != EINTR) return;
  }
}

std::size_t PosixSerialPort::countInput() {
  if (fd_ < 0) fail("count the input of", EBADF);
  justFetched_ = false;
  finishHold();
  fetch();
  return pending_.size();
}

std::string PosixSerialPort::readAll(std::size_t limit) {
  if (fd_ < 0) fail("read from", EBADF);
  finishHold();
  if (!justFetched_) fetch();
  justFetched_ = false;
  std::string taken = pending_.substr(0, limit);
  pending_.erase(0, taken.size());
  return taken;
}

unsigned PosixSerialPort::waitFor(unsigned events, Millis timeout, const StopSignal& stop) {
  if (fd_ < 0) fail("wait for events on", EBADF);
  justFetched_ = false;
  finishHold();
  fetch(false);  // input already waiting raises no event; the wait's poll hears a hang-up
  return awaitArrivals(events, Steady::now() + timeout, stop);
}

unsigned PosixSerialPort::waitForUnread(unsigned events, Millis timeout, const StopSignal& stop) {
  if (fd_ < 0) fail("wait for events on", EBADF);
  justFetched_ = false;
  fetch(false);  // the wait's poll hears a hang-up
  if (holdUntil_ && (!watchWhileSending_ || pendingEvents(events) != NoEvent || outputQueued())) finishHold();
  // While the last write's bytes still go out, the line is watched already;
  // the time-out counts from when they have left it.
  if (holdUntil_) return awaitArrivals(events, *holdUntil_ + timeout, stop, WhileSending::WaitOn);
  const auto deadline = Steady::now() + timeout;
  if (stop.raised()) return NoEvent;
  const unsigned seen = pendingEvents(events);
  if (seen != NoEvent) return seen;
  return awaitArrivals(events, deadline, stop);
}

unsigned PosixSerialPort::waitForAnswer(unsigned events, Millis timeout, const StopSignal& stop) {
  if (fd_ < 0) fail("wait for events on", EBADF);
  justFetched_ = false;
  // Byte by byte, one byte is on its way and nothing is read ahead: input
  // already in the driver makes the wait's first poll return at once, while
  // the byte is still on the line, and so counts as waiting, as it would if
  // it were read here first. That saves a read on every byte.
  const bool sending = holdUntil_ && watchWhileSending_ && Steady::now() < *holdUntil_;
  if (sending && pending_.empty() && !outputQueued())
    return awaitArrivals(events, *holdUntil_ + timeout, stop, WhileSending::ReportWaiting);
  fetch(false);  // the wait's poll hears a hang-up
  if (!holdUntil_ || !watchWhileSending_ || !pending_.empty() || outputQueued()) {
    finishHold();
    if (countInput() > 0) return InputWaiting;
    return waitForUnread(events, timeout, stop);
  }
  // Nothing can answer bytes still on their way, so there is no need to
  // wake when they have left the line: one wait watches it from now on and
  // ends at the time-out counted from then.
  return awaitArrivals(events, *holdUntil_ + timeout, stop, WhileSending::ReportWaiting);
}

unsigned PosixSerialPort::awaitArrivals(unsigned events, SteadyTime deadline, const StopSignal& stop,
                                        WhileSending whileSending) {
  // Input that comes before the write's hold has ended is what a wait begun
  // after the hold would have found already waiting.
  const auto cameWhileSending = [&] { return holdUntil_ && Steady::now() < *holdUntil_; };
  while (!stop.raised()) {
    std::array<pollfd, 2> fds{pollfd{fd_, POLLIN, 0}, pollfd{stop.fd(), POLLIN, 0}};
    const timespec left = spanLeft(deadline);
    const int ready = ::ppoll(fds.data(), fds.size(), &left, nullptr);
    if (ready < 0) {
      if (errno == EINTR) continue;
      fail("wait for events on", errno);
    }
    if (ready == 0 || fds[1].revents != 0) break;
    const short line = fds[0].revents;
    if (line & POLLNVAL) fail("wait for events on", EBADF);
    if (whileSending != WhileSending::NotHolding && (line & (POLLIN | POLLHUP | POLLERR))) {
      const bool early = cameWhileSending();
      if (early) finishHold();
      holdUntil_.reset();
      const WhileSending mode = whileSending;
      whileSending = WhileSending::NotHolding;
      if (early) {
        fetch();  // throws when the far side has gone
        if (mode == WhileSending::ReportWaiting) {
          if (!pending_.empty()) {
            justFetched_ = true;
            return InputWaiting;
          }
          continue;
        }
        const unsigned seen = pendingEvents(events);
        if (seen != NoEvent) {
          justFetched_ = true;
          return seen;
        }
        continue;
      }
    }
    if (line & (POLLIN | POLLHUP | POLLERR)) {
      // Throws when the far side has gone; the poll has just told whether it has.
      const Arrived arrived = fetch((line & (POLLHUP | POLLERR)) != 0);
      // A hang-up that still reads as nothing would wake every poll at once
      // until the time-out: it is the far side gone all the same.
      if (!arrived.anyCharacter && (line & (POLLHUP | POLLERR))) fail("wait for events on", EIO);
      unsigned seen = NoEvent;
      if ((events & RxChar) && arrived.anyCharacter) seen |= RxChar;
      if ((events & RxFlag) && arrived.lineFeed) seen |= RxFlag;
      if (seen != NoEvent) {
        justFetched_ = true;
        return seen;
      }
    }
  }
  // Timed out or stopped: the hold is over either way.
  holdUntil_.reset();
  return NoEvent;
}

void PosixSerialPort::clear(bool input, bool output) {
  if (fd_ < 0) fail("clear the buffers of", EBADF);
  justFetched_ = false;
  finishHold();  // unsent output is what is left once the write has returned
  const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
  if ((input || output) && ::tcflush(fd_, which) != 0) fail("clear the buffers of", errno);
  if (input) pending_.clear();
}

void PosixSerialPort::setRts(bool on) {
  if (fd_ < 0) fail("set RTS on", EBADF);
  finishHold();
  if (!modemLines_) return;
  const int line = TIOCM_RTS;
  if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line) != 0) {
    if (isMissingModemLine(errno)) modemLines_ = false;
    else fail("set RTS on", errno);
  }
}

}  // namespace vestral
