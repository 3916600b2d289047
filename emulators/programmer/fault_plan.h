#pragma once
// Faults the emulated programmer injects, as data: a seed and a list of
// (when, what). The plan prints as one line that parses back to itself, so a
// failing case names the line that reproduces it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace programmer_emu {

enum class FaultKind {
  RefuseCommand,  // answer command number `when` with status 01h (no data phase follows)
  FailStatus,     // status answer number `when` (after a data phase or an erase) carries 01h
  Stall,          // transfer number `when` moves nothing for `amount` ms (0 = never moves)
  StopShort,      // transfer number `when` completes with only `amount` bytes
  Break,          // transfer number `when` finishes with an error after `amount` bytes
  FlipBits,       // data-in block number `when` arrives with `amount` bits flipped
  StuckBytes,     // erase number `when` leaves `amount` bytes programmed (00h)
  // What a killed run or a stall leaves behind, for the host's recovery at open:
  HaltedAtStart,  // the pipes in the set `when` (1 answer, 2 command, 4 data in, 8 data out) start
                  // halted: every transfer on them fails as a stall until the host clears the halt
  Halt,           // transfer number `when` fails as a stall and leaves its pipe halted; the
                  // programmer abandons the operation under way
  LeftWaiting,    // `when` answers and `amount` data blocks are waiting to be read at start
};

// Counting is 1-based and per session: commands, status answers, transfers
// (on any pipe, counted when they start), data-in blocks and erases. The two
// start-up faults (HaltedAtStart, LeftWaiting) act when the plan is set.
struct Fault {
  FaultKind kind = FaultKind::RefuseCommand;
  std::uint32_t when = 1;
  std::uint32_t amount = 0;
  bool operator==(const Fault&) const = default;
};

struct FaultPlan {
  std::uint32_t seed = 1;  // picks the flipped bits and the stuck bytes
  std::vector<Fault> faults;

  // e.g. "seed=7 refuse@3 status@1 stall@5:0 short@2:10 break@4:0 flip@7:3 stuck@1:3"
  //      "halted@15 waiting@1:2 halt@9"
  std::string describe() const;
  // Reads what describe() writes; nullopt for anything else.
  static std::optional<FaultPlan> parse(std::string_view text);
  bool operator==(const FaultPlan&) const = default;
};

}  // namespace programmer_emu
