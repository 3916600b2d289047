#pragma once
// The programmer emulator holding the chip the emulator options name, for
// --emulate in both front ends.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "brennik/core/chip_table.h"
#include "brennik/core/clock.h"
#include "brennik/core/pipes.h"
#include "emulators/programmer/emulated_pipes.h"
#include "emulators/programmer/emulator_options.h"
#include "emulators/programmer/programmer_model.h"

namespace programmer_emu {

// The emulated chip cannot be set up as asked (unknown code, bad image).
// what() is the English line the CLI prints; the kind and the value let the
// window say the same in its own language.
class EmulationError : public std::runtime_error {
 public:
  enum class Kind { EmptyTable, SizeUnsupported, NoSuchChip, BadChipCode, ImageUnreadable, ImageTooLarge };
  EmulationError(Kind kind, std::string value, const std::string& what)
      : std::runtime_error(what), kind_(kind), value_(std::move(value)) {}

  Kind kind() const { return kind_; }
  // The chip code or the image's file name the line is about; empty for none.
  const std::string& value() const { return value_; }

 private:
  Kind kind_;
  std::string value_;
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
