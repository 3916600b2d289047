#pragma once
// The programmer emulator holding the chip the emulator options name, for
// --emulate in both front ends.
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "brennik/core/chip_table.h"
#include "brennik/core/clock.h"
#include "brennik/core/pipes.h"
#include "emulators/programmer/emulated_pipes.h"
#include "emulators/programmer/emulator_options.h"
#include "emulators/programmer/programmer_model.h"

namespace programmer_emu {

// The emulated chip cannot be set up as asked (unknown code, bad image).
class EmulationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The programmer emulator behind the Pipes interface, owning its device model.
class EmulatedProgrammer final : public brennik::Pipes {
 public:
  // `clock` must outlive this object.
  explicit EmulatedProgrammer(brennik::Clock& clock) : model_(clock), pipes_(model_, clock) {}

  ProgrammerModel& model() { return model_; }
  std::unique_ptr<brennik::Transfer> start(Pipe pipe, std::span<std::uint8_t> buffer) override {
    return pipes_.start(pipe, buffer);
  }

 private:
  ProgrammerModel model_;
  EmulatedPipes pipes_;
};

// Pipes served by a device model that holds the chip named by the options;
// `index` picks the entries of programmer emu-(index+1) from their comma lists.
std::unique_ptr<brennik::Pipes> MakeEmulatedProgrammer(const EmulatorOptions& options, brennik::ChipTable& table,
                                                       brennik::Clock& clock, std::uint32_t index = 0);

}  // namespace programmer_emu
