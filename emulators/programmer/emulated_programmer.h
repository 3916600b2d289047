#pragma once
// The programmer emulator holding the chip the emulator options name, for
// --emulate in both front ends.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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
  enum class Kind { EmptyTable, SizeUnsupported, NoSuchChip, BadChipCode, ImageUnreadable, ImageTooLarge, NoChipToModel };
  EmulationError(Kind kind, std::string value, const std::string& what)
      : std::runtime_error(what), kind_(kind), value_(std::move(value)) {}

  Kind kind() const { return kind_; }
  // The chip code or the image's file name the line is about; empty for none.
  const std::string& value() const { return value_; }

 private:
  Kind kind_;
  std::string value_;
};

// The chip in the emulated socket, as the table names it.
struct EmulatedChip {
  std::string code;
  std::string name;
  std::uint32_t size = 0;  // bytes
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

  const EmulatedChip& chip() const { return chip_; }
  void setChip(EmulatedChip chip) { chip_ = std::move(chip); }
  // Where the chip is kept between runs (--emulate-persist), and what it held
  // when loaded from there.
  void keepIn(std::string image, std::vector<std::uint8_t> loaded) {
    keptIn_ = std::move(image);
    loaded_ = std::move(loaded);
  }
  // Writes the chip back where it is kept, when it changed; the line saying
  // why it could not be written, else nullopt. Nothing when it is not kept.
  std::optional<std::string> saveKeptImage();

 private:
  ProgrammerModel model_;
  EmulatedPipes pipes_;
  EmulatedChip chip_;
  std::string keptIn_;
  std::vector<std::uint8_t> loaded_;
};

// The chip the emulator holds when no --emulate-chip names one: the table's
// first record it can erase and write (size 8 KB to 512 KB, an erase and a
// write algorithm the operations know), else its first record of such a
// size. Throws EmulationError when the table holds none.
EmulatedChip DefaultEmulatedChip(brennik::ChipTable& table);

// Pipes served by a device model that holds the chip named by the options;
// `index` picks the entries of programmer emu-(index+1) from their comma lists.
std::unique_ptr<EmulatedProgrammer> MakeEmulatedProgrammer(const EmulatorOptions& options, brennik::ChipTable& table,
                                                           brennik::Clock& clock, std::uint32_t index = 0);

// Says which chip the emulator holds, for the line that says it is in use:
// "Am29F010 (Code 0120, 128 KB)". A chip of a table that could not be read
// has no name.
std::string DescribeEmulatedChip(const EmulatedChip& chip);

}  // namespace programmer_emu
