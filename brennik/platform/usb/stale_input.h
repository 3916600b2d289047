#pragma once
// What a killed run or an abandoned operation left in the programmer, taken
// off before the first command so that none of it is taken for the answer to
// it (a stale status read as the chip's ID): answers and data blocks waiting
// to be read, and a write that still expects data blocks (it would take the
// first command as data).
#include <chrono>
#include <cstddef>

#include "brennik/core/clock.h"
#include "brennik/core/pipes.h"

namespace brennik::usb {

struct StaleInputLimits {
  // How long the pipes must stay quiet: nothing read off or taken within it
  // and the programmer is idle. A healthy programmer costs one such wait.
  std::chrono::milliseconds quiet{50};
  // The read-off ends by then whatever still comes (a whole 8 MB stream is
  // 256 blocks and its status answer, well within it on USB).
  std::chrono::milliseconds total{30000};
};

struct StaleInput {
  std::size_t answers = 0;    // answers read off
  std::size_t blocksIn = 0;   // data blocks read off
  std::size_t blocksOut = 0;  // blocks of FFh that finished a write's data phase
  bool quiet = false;         // false: `total` ran out while the programmer still talked
  std::chrono::milliseconds took{0};
  std::size_t found() const { return answers + blocksIn + blocksOut; }
};

// Waits on the answer pipe, the data-in pipe and the data-out pipe at once
// until none of them has moved anything for `quiet` (and a write that took a
// block has given its status answer). What comes in is
// dropped; the data-out pipe is offered blocks of FFh, which only a write
// that still expects data takes (an idle programmer takes no data), so that
// write ends with its status answer, read off in turn. Programming FFh
// clears no bit: the chip bytes not yet written keep what they held.
StaleInput ReadOffStaleInput(Pipes& pipes, Clock& clock, const StaleInputLimits& limits = {});

}  // namespace brennik::usb
