#pragma once
// The programmer emulator behind the Pipes interface, owning its device model:
// what `brennik --emulate` runs against instead of the USB programmer.
#include <memory>

#include "brennik/core/pipes.h"
#include "emulators/programmer/emulated_pipes.h"
#include "emulators/programmer/programmer_model.h"

namespace brennik::gui {

class EmulatedProgrammer final : public Pipes {
 public:
  // `clock` must outlive this object.
  explicit EmulatedProgrammer(Clock& clock)
      : model_(std::make_unique<programmer_emu::ProgrammerModel>(clock)), pipes_(*model_, clock) {}

  programmer_emu::ProgrammerModel& model() { return *model_; }
  std::unique_ptr<Transfer> start(Pipe pipe, std::span<std::uint8_t> buffer) override {
    return pipes_.start(pipe, buffer);
  }

 private:
  std::unique_ptr<programmer_emu::ProgrammerModel> model_;
  programmer_emu::EmulatedPipes pipes_;
};

}  // namespace brennik::gui
