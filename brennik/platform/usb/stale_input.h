#pragma once
// What a killed run or an abandoned operation left in the programmer, taken
// off before the first command so that none of it is taken for the answer to
// it (a stale status read as the chip's ID): answers and data blocks waiting
// to be read. Nothing is sent: a write left expecting data is finished from
// its record (OpenWriteRecord), never by offering blocks to see if they go.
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
  bool quiet = false;         // false: `total` ran out while the programmer still talked
  std::chrono::milliseconds took{0};
  std::size_t found() const { return answers + blocksIn; }
};

// Waits on the answer pipe and the data-in pipe at once until neither has
// brought anything for `quiet`; what comes is dropped.
StaleInput ReadOffStaleInput(Pipes& pipes, Clock& clock, const StaleInputLimits& limits = {});

}  // namespace brennik::usb
