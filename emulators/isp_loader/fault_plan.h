#pragma once
// Faults the boot-loader emulator injects, as data: a seed and a list of
// (when, what). toString() gives one line that parse() turns back into the
// same plan, so a failing case can be printed and run again.
//
// Line form (items separated by blanks):
//   seed=N          seed of the garbling (default 1)
//   no-echo:N       the first N "U" get no echo
//   bad-echo@N      the Nth "U" is answered with "#" instead of its echo
//   garble@R        the answer to record R (1 = first record) is garbled
//   garble-echo@R   one character of record R, chosen by the seed among its
//                   first eleven, is echoed as a different character; the
//                   loader itself receives the record intact (once per plan:
//                   a record sent again after a break is echoed cleanly)
//   drop@R          record R is carried out but not answered
//   checksum@R      record R is answered as a checksum error, not carried out
//   silence@R:MS    after record R (unanswered) the loader hears and says
//                   nothing for MS milliseconds
//   slow@R:MS       from record R on, every character it sends takes MS ms more
//   locked:XX       the software security byte starts as XX (hex): FE write-
//                   locked, EF / EE read-locked
//   refuse-lock     lock-level records are answered "P"
//   close@R         after record R the loader closes its side: the port vanishes
//   cut@R:N         the answer to record R stops after its first N
//                   characters (a short answer; the rest never comes)
//   nul@R           the answer to record R carries NUL bytes between its
//                   characters (where, chosen by the seed; at least one)
//   flip@R          the display answer to record R has one bit of one byte
//                   flipped (which, chosen by the seed); the chip is intact
//   stuck:AAAA:XX   the flash byte at AAAA (hex) will not erase: its bits that
//                   are clear in XX (hex) stay clear, from the start and after
//                   every full chip erase
// Records are counted over every complete record the loader receives; the
// record being received is the next one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace isp_loader {

enum class FaultKind {
  NoSyncEcho,
  BadSyncEcho,
  Garble,
  Drop,
  ChecksumError,
  Silence,
  SlowCharacters,
  LockedChip,
  RefuseLock,
  ClosePort,
  GarbleEcho,
  NulBytes,
  FlipBit,
  StuckByte,
  CutAnswer,
};

struct Fault {
  FaultKind kind;
  unsigned when = 0;         // record number, a count of "U" (no-echo, bad-echo), or a flash address (stuck)
  std::uint32_t value = 0;   // milliseconds, the security byte, the stuck byte, or a count of characters
};

struct FaultPlan {
  std::uint32_t seed = 1;
  std::vector<Fault> faults;

  // Throws std::invalid_argument naming the item it cannot read.
  static FaultPlan parse(std::string_view line);
  std::string toString() const;

  FaultPlan& add(FaultKind kind, unsigned when = 0, std::uint32_t value = 0) {
    faults.push_back(Fault{kind, when, value});
    return *this;
  }
};

}  // namespace isp_loader
