#pragma once
// Answers and data blocks that a killed run or an abandoned operation left
// waiting in the programmer, read off before the first command so that none
// is taken for the answer to it (a stale status read as the chip's ID).
#include <chrono>
#include <cstddef>

#include "brennik/core/pipes.h"

namespace brennik::usb {

struct StaleInputLimits {
  // How long one read waits; a pipe holding nothing costs one such wait.
  std::chrono::milliseconds wait{50};
  // Reads in all: a whole 512 KB stream is 128 blocks and its status answer.
  std::size_t reads = 160;
};

// Reads the answer pipe, then the data-in pipe, each until a read finds
// nothing within the wait; goes round again while a round found something (a
// stream of blocks ends with a status answer). Returns how many answers and
// blocks were read off.
std::size_t ReadOffStaleInput(Pipes& pipes, const StaleInputLimits& limits = {});

}  // namespace brennik::usb
