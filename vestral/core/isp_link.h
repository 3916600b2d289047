#pragma once
// The host's side of the boot-loader link: opening the port with its fixed
// settings, synchronisation by "U" echoes, and the exchange pattern every
// command uses (write a record, wait for an event with a time-out and the
// stop signal, read everything waiting into LastAnswer).
#include <array>
#include <string>
#include <string_view>

#include "vestral/core/serial_port.h"

namespace vestral {

class Console;
class StopSignal;

// The command records the boot loader knows, each with its CR LF. Only
// entries 0, 9, 10, 11 and 13 are sent; the rest are kept for reference.
inline constexpr std::array<std::string_view, 17> FixedRecords = {
    ":020000050700F2\r\n",       // 0  read the software security byte
    ":020000050001F8\r\n",       // 1
    ":020000050001F8\r\n",       // 2
    ":020000050002F7\r\n",       // 3
    ":020000050003F6\r\n",       // 4
    ":020000050703EF\r\n",       // 5
    ":020000050800F1\r\n",       // 6
    ":020000050702F0\r\n",       // 7
    ":020000050701F1\r\n",       // 8
    ":020000030500F6\r\n",       // 9  lock level 2
    ":020000030501F5\r\n",       // 10 lock level 3
    ":03000003060000F4\r\n",     // 11 boot status byte := 00h
    ":030000030601FCF7\r\n",     // 12
    ":0100000307F5\r\n",         // 13 full chip erase
    ":050000040000FBFF01FC\r\n", // 14
    ":05000004000007FF03EE\r\n", // 15 display the whole EEPROM
    ":050000040000FFFF00F9\r\n", // 16 display the whole flash
};

constexpr int SyncAttempts = 100;
constexpr int SyncEchoes = 10;

// Time-outs of the waits, in milliseconds.
namespace link_timeout {
constexpr Millis SyncEcho{500};
constexpr Millis Erase{10000};
constexpr Millis Command{1000};       // lock level, security byte, boot status byte
constexpr Millis EepromDisplay{1000}; // each wait of an EEPROM display request
constexpr Millis FlashDisplay{500};   // each wait of a flash display request
constexpr Millis RecordAnswer{500};   // a transfer record's answer line
constexpr Millis CharEcho{100};       // one character, byte by byte
}  // namespace link_timeout

class IspLink {
 public:
  // The port, console and stop signal outlive the link.
  IspLink(SerialPort& port, Console& console, const StopSignal& stop, PortSettings settings);

  // Opens the port with the fixed settings. Throws PortError.
  void open();
  void close();

  // Sends "U" until eleven answers in a row hold "U" (true), 100 attempts
  // have been made or the stop signal is raised (false). Prints the start
  // text, one "." per attempt and every answer; leaves the line open. A
  // silent attempt starts the line afresh (SerialPort::resynchronise).
  bool Synchronise();

  // Writes the bytes; the count actually written.
  std::size_t write(std::string_view bytes);
  // Waits for `events` arriving from now on, the time-out or the stop signal;
  // the events seen.
  unsigned waitFor(unsigned events, Millis timeout);
  // The same, counting input not yet read (SerialPort::waitForUnread).
  unsigned waitForUnread(unsigned events, Millis timeout);
  // The wait for the answer to what was just written (SerialPort::waitForAnswer).
  unsigned waitForAnswer(unsigned events, Millis timeout);
  // Replaces LastAnswer with everything waiting now (possibly nothing).
  const std::string& readAnswer();
  // write + waitFor + readAnswer: the exchange of one record. The events
  // seen; LastAnswer holds the answer whatever the wait's outcome.
  unsigned exchange(std::string_view record, unsigned events, Millis timeout);

  bool aborted() const;
  const StopSignal& stop() const { return stop_; }
  SerialPort& port() { return port_; }
  const PortSettings& portSettings() const { return settings_; }

  // The input most recently read from the port.
  std::string LastAnswer;

 private:
  SerialPort& port_;
  Console& console_;
  const StopSignal& stop_;
  PortSettings settings_;
};

}  // namespace vestral
