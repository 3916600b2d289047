#pragma once
// The programmer's pipes served in-process by a ProgrammerModel. A wait
// sleeps on the clock until the model says data may be ready (or the timeout
// passes, or the wait's stop is raised); with a ManualClock that only
// advances the clock.
#include <memory>

#include "brennik/core/pipes.h"
#include "emulators/programmer/programmer_model.h"

namespace programmer_emu {

class EmulatedPipes final : public brennik::Pipes {
 public:
  EmulatedPipes(ProgrammerModel& model, brennik::Clock& clock) : model_(model), clock_(clock) {}
  std::unique_ptr<brennik::Transfer> start(Pipe pipe, std::span<std::uint8_t> buffer) override;

 private:
  ProgrammerModel& model_;
  brennik::Clock& clock_;
};

}  // namespace programmer_emu
