#include "brennik/platform/usb/stale_input.h"

#include <span>

#include "brennik/core/command_block.h"

namespace brennik::usb {

namespace {

// Reads `pipe` until a read finds nothing or fails; a read still pending at
// the wait is cancelled when its transfer goes.
std::size_t readOff(Pipes& pipes, Pipe pipe, std::span<std::uint8_t> buffer, std::chrono::milliseconds wait,
                    std::size_t& readsLeft) {
  std::size_t found = 0;
  while (readsLeft > 0) {
    --readsLeft;
    if (pipes.start(pipe, buffer)->wait(wait).phase != TransferState::Phase::Completed) break;
    ++found;
  }
  return found;
}

}  // namespace

std::size_t ReadOffStaleInput(Pipes& pipes, const StaleInputLimits& limits) {
  AnswerBlock answer{};
  DataBlock block{};
  std::size_t readsLeft = limits.reads;
  std::size_t total = 0;
  for (;;) {
    const std::size_t round = readOff(pipes, Pipe::Answer, answer, limits.wait, readsLeft) +
                              readOff(pipes, Pipe::DataIn, block, limits.wait, readsLeft);
    total += round;
    if (round == 0 || readsLeft == 0) return total;
  }
}

}  // namespace brennik::usb
