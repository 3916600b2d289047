#pragma once
// The serial port on POSIX termios: a UART (/dev/ttyS*, /dev/ttyUSB*) or a
// pseudo-terminal. "COMn" names /dev/ttyS(n-1); any other name is a path.
#include <chrono>
#include <optional>
#include <string>

#include "vestral/core/serial_port.h"
#include "vestral/platform/low_latency_mode.h"

namespace vestral {

// The device path a port name stands for.
std::string devicePathFor(const std::string& portName);

class PosixSerialPort final : public SerialPort {
 public:
  // `stop` (optional) cuts short the wire-time hold of a write (see write()).
  explicit PosixSerialPort(const StopSignal* stop = nullptr);
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  void open(const PortSettings& settings) override;
  void close() override;
  // Flushes both queues and applies the line settings again on the same
  // descriptor: the flock and TIOCEXCL stay, DTR and RTS are not touched.
  void resynchronise() override;
  bool isOpen() const override { return fd_ >= 0; }
  // The open descriptor (-1 when closed), for checks that it is kept.
  int descriptor() const noexcept { return fd_; }
  // Hands the bytes to the driver and returns; every later call first holds
  // until the driver's output queue has emptied and the bytes' wire time at
  // the set rate (ten bits a byte) has passed, or the write time-out, as if
  // the write had returned only then. The driver's queue empties while a
  // UART's FIFO or a USB adapter's buffer still holds bytes, and a
  // pseudo-terminal has no wire at all: the wire time is the floor on every
  // port, kept on one timeline carried from write to write, so that a late
  // wake-up is not added to every record. After a write of one byte
  // the waits for unread input and for an answer watch the line during the
  // hold instead, their time-outs counted from its end: sleeping through
  // the hold and then waiting would cost two wake-ups a byte.
  std::size_t write(std::string_view bytes) override;
  std::size_t countInput() override;
  std::string readAll(std::size_t limit = 1u << 20) override;
  // A far side that has gone (a closed pty, an unplugged adapter) ends
  // every wait with a PortError; none blocks past its time-out.
  unsigned waitFor(unsigned events, Millis timeout, const StopSignal& stop) override;
  unsigned waitForUnread(unsigned events, Millis timeout, const StopSignal& stop) override;
  unsigned waitForAnswer(unsigned events, Millis timeout, const StopSignal& stop) override;
  void clear(bool input, bool output) override;
  void setRts(bool on) override;
  bool hasModemLines() const override { return modemLines_; }

 private:
  struct Arrived {
    bool anyCharacter = false;
    bool lineFeed = false;
  };
  using SteadyTime = std::chrono::steady_clock::time_point;

  // Moves what the driver holds into pending_, NUL bytes dropped. Without
  // `checkHangUp` (the caller's poll tells of a hang-up) a short read ends it.
  Arrived fetch(bool checkHangUp = true);
  // How a wait begun during a write's hold treats input that comes before
  // the hold's end: as waiting at the wait's start, reported as its events
  // (WaitOn) or as InputWaiting (ReportWaiting).
  enum class WhileSending { NotHolding, WaitOn, ReportWaiting };
  // Polls until `events` arrive, the deadline or the stop signal.
  unsigned awaitArrivals(unsigned events, SteadyTime deadline, const StopSignal& stop,
                         WhileSending whileSending = WhileSending::NotHolding);
  // Ends a pending write hold: the wire time, then the driver's queue.
  void finishHold();
  // Whether the driver still holds bytes to send.
  bool outputQueued() const;
  // The wanted events that the unread input already holds.
  unsigned pendingEvents(unsigned events) const;
  // Waits until the driver's output queue is empty, the deadline or stop.
  void drain(SteadyTime deadline);
  // Sleeps until `until` unless the stop signal comes first.
  void sleepUntil(SteadyTime until) const;
  // The raw 8N1 settings of the run on the open descriptor.
  void applyLineSettings();
  [[noreturn]] void fail(const std::string& operation, int error, std::string hint = {}) const;
  [[noreturn]] void failInUse() const;
  // The port's name, with the device path when that differs.
  std::string describedName() const;

  const StopSignal* stop_;
  int fd_ = -1;
  PortSettings settings_;
  bool modemLines_ = true;
  // Whether the driver keeps an output queue worth asking about (not on a
  // pseudo-terminal).
  bool outputQueueKept_ = true;
  std::string pending_;
  // When the bytes written so far have left the line.
  SteadyTime lineBusyUntil_{};
  // Set by write(): until when the bytes written are on their way.
  std::optional<SteadyTime> holdUntil_;
  SteadyTime writeDeadline_{};
  // Whether a wait may watch the line during the hold (see write()).
  bool watchWhileSending_ = false;
  // A wait has just read all the driver held: reading again at once would
  // find only what comes on its heels, which the next wait sees waiting.
  bool justFetched_ = false;
  // Set while open: a USB adapter hands each echo on at once.
  std::optional<LowLatencyMode> lowLatency_;
};

}  // namespace vestral
