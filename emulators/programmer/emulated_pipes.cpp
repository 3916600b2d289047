/*
 * Serves brennik::Transfer on top of ProgrammerModel pipes. start makes one EmulatedTransfer per
 * call. Its wait polls the model, using takeIn on in pipes and acceptOut on out pipes, and sleeps
 * on the clock between polls. It returns on completion, failure, the deadline or a stop. A
 * transfer destroyed while still pending cancels its pipe on the model.
 */
#include "emulators/programmer/emulated_pipes.h"

#include <algorithm>

namespace programmer_emu {
namespace {

using brennik::TransferState;

class EmulatedTransfer final : public brennik::Transfer {
 public:
  EmulatedTransfer(ProgrammerModel& model, brennik::Clock& clock, Pipe pipe, std::span<std::uint8_t> buffer)
      : model_(model), clock_(clock), pipe_(pipe), buffer_(buffer) {}

  ~EmulatedTransfer() override {
    if (state_.phase == TransferState::Phase::Pending) model_.cancel(pipe_);
  }
  EmulatedTransfer(const EmulatedTransfer&) = delete;
  EmulatedTransfer& operator=(const EmulatedTransfer&) = delete;

  TransferState wait(Millis timeout, const brennik::StopToken& stop) override {
    // A finished transfer returns its state without polling the model again.
    if (state_.phase != TransferState::Phase::Pending) return state_;
    // A negative timeout counts as zero, which gives one poll and then a return.
    const Millis deadline = clock_.now() + std::max(timeout, Millis{0});
    for (;;) {
      if (poll()) return state_;
      const Millis now = clock_.now();
      if (now >= deadline) return state_;
      Millis pause = deadline - now;
      // If the model names no ready time, the sleep lasts the whole remaining timeout.
      if (const auto ready = model_.readyAt(pipe_)) {
        // At least a millisecond, so a poll that is not ready yet never spins.
        pause = std::clamp(*ready - now, Millis{1}, pause);
      }
      // When sleepFor returns false on a stop, the transfer returns still pending.
      if (!clock_.sleepFor(pause, stop)) return state_;
    }
  }

 private:
  bool poll() {
    const PipeResult r = brennik::isInPipe(pipe_) ? model_.takeIn(pipe_, buffer_) : model_.acceptOut(pipe_, buffer_);
    if (r.status == PipeResult::Status::NotReady) return false;
    // Every status other than NotReady and Completed counts as failed; the count is kept either
    // way.
    state_.phase = r.status == PipeResult::Status::Completed ? TransferState::Phase::Completed
                                                             : TransferState::Phase::Failed;
    state_.transferred = r.count;
    return true;
  }

  ProgrammerModel& model_;
  brennik::Clock& clock_;
  Pipe pipe_;
  std::span<std::uint8_t> buffer_;
  TransferState state_;
};

}  // namespace

std::unique_ptr<brennik::Transfer> EmulatedPipes::start(Pipe pipe, std::span<std::uint8_t> buffer) {
  return std::make_unique<EmulatedTransfer>(model_, clock_, pipe, buffer);
}

}  // namespace programmer_emu
