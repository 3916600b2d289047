#pragma once
// The T89C51RD2 boot loader as a pure byte-in/byte-out state machine. It has
// no clock of its own: every call names the time, so the in-process port and
// the pty server drive it in virtual or real time alike.
//
// What it does with the bytes it receives:
//  - NUL bytes (the host's line padding) are ignored, not echoed.
//  - Every other byte is echoed ("U" included, which is how the host
//    synchronises; the no-echo fault withholds the first N of those).
//  - ":" starts a record; hex digits follow; the record is complete when its
//    length field says so (11 + 2n characters). A non-hex character inside a
//    record abandons it. CR LF after a record are echoed after the answer.
//  - A complete record is answered after its echo:
//      checksum wrong            "X\r\n"  (a line end without ".")
//      type 00 (flash data)      ".\r\n", bytes programmed (bits only cleared,
//                                as flash cells do) into the 128-byte page of
//                                the record's address: a record running past
//                                the page's end wraps to its start, as on the
//                                chip; "P\r\n" when locked
//      type 20h (EEPROM data)    ".\r\n", bytes written; "P\r\n" when locked
//      type 01 (end), 02 (osc.)  ".\r\n"
//      type 03 05 00 / 05 01     lock level 2 (SSB bit 0 cleared) / level 3
//                                (SSB bit 4 cleared): ".\r\n"
//      type 03 06 00 xx          boot status byte := xx: ".\r\n", "P\r\n" when locked
//      type 03 06 01 xx          software boot vector := xx
//      type 03 07                full chip erase (flash FFh, SSB FFh): ".\r\n"
//                                after the erase time; EEPROM is kept
//      type 04 start end sel     display: lines "AAAA=" + 32 hex digits + CR LF
//                                (39 characters, 16 bytes each) from start up to
//                                and including the line at end (wrapping at
//                                10000h); sel 00 flash, 03 EEPROM; "P\r\n" when
//                                read-locked
//      type 05 07 00             the SSB as two hex digits, then ".\r\n"
//                                (07 01 boot status byte, 07 02 boot vector,
//                                00 00..00 03 and 08 00 the signature bytes)
//  Locked: SSB bit 4 clear = read- and write-locked; bit 0 clear = write-locked.
//
// Output is timed: each byte has a due time. Unpaced, bytes are due when
// they are produced; paced, one byte takes ten bit times at the rate, both
// ways: a byte the host sent is heard one character time after it started,
// and its echo is due one character time after that.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "emulators/isp_loader/fault_plan.h"
#include "emulators/isp_loader/line_device.h"

namespace isp_loader {

using Micros = std::chrono::microseconds;

constexpr std::size_t FlashSize = 0x10000;
constexpr std::size_t EepromSize = 0x800;
constexpr unsigned FlashPage = 128;

struct LoaderConfig {
  unsigned baudRate = 9600;       // the line's rate, for pacing
  bool paced = false;             // ten bits a byte at baudRate
  Micros eraseTime{0};            // from the erase record to its answer
  std::uint8_t securityByte = 0xFF;
  std::uint8_t bootStatusByte = 0xFF;
  std::uint8_t bootVector = 0xFC;
  // Above zero: what a record makes the loader send (its echo, its answer
  // and whatever follows until the next record) reaches the host in two
  // chunks, the first splitAt characters and, a little later (splitGap),
  // the rest, as from a host that reads late or a USB adapter that hands
  // bytes over in chunks. The split falls wherever the host least expects it.
  std::size_t splitAt = 0;
};

// How much later the second chunk of a split comes: long enough to be read
// on its own, short against every time-out of the host.
constexpr Micros SplitGap{2000};

class LoaderEngine : public LineDevice {
 public:
  explicit LoaderEngine(LoaderConfig config = {}, FaultPlan faults = {});

  // Bytes from the host, arrived at `now`.
  void receive(std::string_view bytes, Micros now) override;
  // Removes and returns every output byte due by `now`.
  std::string takeOutput(Micros now) override;
  // When the next output byte is due; nullopt when nothing is pending.
  std::optional<Micros> nextOutputDue() const override;
  // Pending output that is not due yet (tests of pacing).
  std::size_t pendingOutput() const { return output_.size(); }

  // The close fault has fired: the loader's side of the line is gone.
  bool closed() const override { return closed_; }

  // Memories and bytes, to preload before and inspect after a run.
  std::array<std::uint8_t, FlashSize>& flash() { return flash_; }
  std::array<std::uint8_t, EepromSize>& eeprom() { return eeprom_; }
  std::uint8_t securityByte() const { return securityByte_; }
  void setSecurityByte(std::uint8_t value) { securityByte_ = value; }
  std::uint8_t bootStatusByte() const { return bootStatusByte_; }
  std::uint8_t bootVector() const { return bootVector_; }

  // What the loader has seen: every complete record as received (without
  // line end), the number of "U" and of full chip erases.
  const std::vector<std::string>& records() const { return records_; }
  unsigned syncCharacters() const { return syncCharacters_; }
  unsigned erases() const { return erases_; }
  const LoaderConfig& config() const { return config_; }

  // Every transfer the protocol does not define, one line each, as the host
  // made it: a byte outside a record that is neither "U", a line end nor
  // line padding; a record broken off by anything but "U" (the host's
  // re-synchronisation after a missing echo); a record with a wrong checksum
  // on a clean line (no fault planned, so the host built it wrong). The
  // loader reacts as a real one would; tests fail on any of these.
  const std::vector<std::string>& violations() const { return violations_; }
  const FaultPlan& faults() const { return faults_; }

 private:
  void handleByte(char c, Micros now);
  void violation(std::string what);
  // Echo of the record character just appended to record_ (garble-echo).
  void echoRecordCharacter(char c, Micros now);
  void completeRecord(Micros now);
  std::string answerFor(const std::vector<std::uint8_t>& bytes, Micros now, Micros& dueAt);
  std::string display(std::uint16_t start, std::uint16_t end, std::uint8_t selector) const;
  void emit(std::string_view text, Micros at);
  Micros charTime() const;
  const Fault* faultAt(FaultKind kind, unsigned record) const;
  std::string garble(std::string_view answer);
  std::string withNulBytes(std::string_view answer);
  std::string withBitFlipped(std::string_view answer);
  void holdStuckBytes();
  bool writeLocked() const { return (securityByte_ & 0x11u) != 0x11u; }
  bool readLocked() const { return (securityByte_ & 0x10u) == 0; }

  LoaderConfig config_;
  FaultPlan faults_;
  std::mt19937 random_;
  std::array<std::uint8_t, FlashSize> flash_;
  std::array<std::uint8_t, EepromSize> eeprom_;
  std::uint8_t securityByte_;
  std::uint8_t bootStatusByte_;
  std::uint8_t bootVector_;

  struct Due {
    char byte;
    Micros at;
  };
  std::deque<Due> output_;
  Micros lastDue_{0};
  Micros lastArrival_{0};
  Micros slowExtra_{0};
  Micros silentUntil_{0};
  // Characters sent since the last record began (splitAt counts them).
  static constexpr std::size_t NoRecordYet = static_cast<std::size_t>(-1);
  std::size_t sentInRecord_ = NoRecordYet;
  bool closed_ = false;
  bool inRecord_ = false;
  std::string record_;
  // Index in record_ whose echo the garble-echo fault changes, and the
  // records whose echo it has already changed.
  std::size_t garbleEchoAt_ = std::string::npos;
  std::vector<unsigned> echoGarbled_;
  std::vector<std::string> records_;
  std::vector<std::string> violations_;
  unsigned syncCharacters_ = 0;
  unsigned erases_ = 0;
};

}  // namespace isp_loader
