#include "brennik/platform/usb/stale_input.h"

#include <array>
#include <memory>
#include <span>

#include "brennik/core/command_block.h"

namespace brennik::usb {

namespace {

// Each pipe is looked at for this long in turn, so that none waits behind
// another's silence.
constexpr Millis Slice{1};

struct Watched {
  Pipe pipe;
  std::span<std::uint8_t> buffer;
  std::size_t* count;
  std::unique_ptr<Transfer> transfer;
};

}  // namespace

StaleInput ReadOffStaleInput(Pipes& pipes, Clock& clock, const StaleInputLimits& limits) {
  StaleInput found;
  AnswerBlock answer{};
  DataBlock blockIn{};
  // Nothing goes out: data on an idle data-out pipe would be taken by a
  // buffered endpoint and kept for the next write. A write a killed run
  // left open is finished from its record, by the first operation.
  std::array<Watched, 2> watched{{{Pipe::Answer, answer, &found.answers, nullptr},
                                  {Pipe::DataIn, blockIn, &found.blocksIn, nullptr}}};
  const Millis began = clock.now();
  Millis lastMoved = began;
  for (;;) {
    for (Watched& w : watched) {
      if (!w.transfer) w.transfer = pipes.start(w.pipe, w.buffer);
      const TransferState state = w.transfer->wait(Slice);
      if (state.phase == TransferState::Phase::Pending) continue;
      // A transfer that failed is not counted; the next one tries again
      // until the pipes are quiet.
      if (state.phase == TransferState::Phase::Completed) {
        ++*w.count;
        lastMoved = clock.now();
      }
      w.transfer.reset();
    }
    const Millis now = clock.now();
    found.took = now - began;
    if (now - lastMoved >= limits.quiet) {
      found.quiet = true;
      break;
    }
    if (found.took >= limits.total) break;
  }
  // Transfers still pending are cancelled as they go.
  return found;
}

}  // namespace brennik::usb
