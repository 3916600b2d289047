#pragma once
// The serial port as the boot-loader link uses it. A POSIX termios port sits
// behind it in use; the boot-loader emulator can sit behind it in-process.
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vestral {

using Millis = std::chrono::milliseconds;

// A failing port operation; the text is the whole message printed after the
// error prefix (operation, port, system error text and number).
// `hint`, when not empty, is one more line saying what the user can do
// about it (shown beside the error line, not in it).
class PortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  PortError(const std::string& message, std::string hint) : std::runtime_error(message), hint_(std::move(hint)) {}
  const std::string& hint() const noexcept { return hint_; }

 private:
  std::string hint_;
};

// Events a wait can look for; combine with |.
enum PortEvent : unsigned {
  NoEvent = 0,
  RxChar = 1u << 0,  // any character received after the wait began
  RxFlag = 1u << 1,  // the event character (LF) received after the wait began
  // waitForAnswer(): input was waiting when the wait began (nothing read)
  InputWaiting = 1u << 2,
};

struct PortSettings {
  std::string name;        // as the user gave it ("COM1", "/dev/ttyUSB0", a pty path)
  unsigned baudRate = 9600;
};

class StopSignal;

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens exclusively, raw 8N1 at the rate, no flow control, NUL bytes
  // dropped, DTR and RTS low, the lines left alone at close. Throws
  // PortError; a port another program holds is refused at once.
  virtual void open(const PortSettings& settings) = 0;
  virtual void close() = 0;
  // Starts the line afresh without letting the port go: discards both
  // queues and applies the settings of open() again. The handle, its lock
  // and the modem lines (DTR, RTS) stay as they are, so a board whose reset
  // hangs on DTR is not reset and no other program can take the port. A
  // port with no settings of its own to restore only discards the queues.
  virtual void resynchronise() { clear(true, true); }
  virtual bool isOpen() const = 0;
  // Returns when the bytes have gone on the wire (at least their wire time
  // at the rate, ten bits a byte) or the write time-out (1000 ms + 100 ms
  // per byte) has passed; the count actually written.
  virtual std::size_t write(std::string_view bytes) = 0;
  // Bytes waiting to be read.
  virtual std::size_t countInput() = 0;
  // Everything waiting now, at most `limit` bytes; never waits for more.
  virtual std::string readAll(std::size_t limit = 1u << 20) = 0;
  // Waits for any of `events` arriving after the call began, the stop signal
  // or the time-out. Returns the events seen (NoEvent on time-out or stop).
  virtual unsigned waitFor(unsigned events, Millis timeout, const StopSignal& stop) = 0;
  // The same, except that input not yet taken by readAll counts whenever it
  // came: returns at once when that input already holds the events. For a
  // caller that has just read everything and now waits for the rest, so
  // that what arrives between its read and the wait is not missed. A port
  // that cannot look at its unread input waits as waitFor does.
  virtual unsigned waitForUnread(unsigned events, Millis timeout, const StopSignal& stop) {
    return waitFor(events, timeout, stop);
  }
  // The wait for the answer to what was just written, which begins once the
  // bytes have left the line: InputWaiting at once when input (not yet read)
  // is waiting by then, else as waitForUnread. A port may watch the line
  // while the bytes still go out instead of waking when they have.
  virtual unsigned waitForAnswer(unsigned events, Millis timeout, const StopSignal& stop) {
    if (countInput() > 0) return InputWaiting;
    return waitForUnread(events, timeout, stop);
  }
  // Discards waiting input and/or unsent output.
  virtual void clear(bool input, bool output) = 0;
  // Drives RTS. A port without modem lines (a pseudo-terminal) keeps no RTS:
  // the call then does nothing and hasModemLines() tells so.
  virtual void setRts(bool on) = 0;
  virtual bool hasModemLines() const { return true; }
};

}  // namespace vestral
