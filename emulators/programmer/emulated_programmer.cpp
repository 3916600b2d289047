#include "emulators/programmer/emulated_programmer.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <vector>

#include "brennik/core/chip_lookup.h"

namespace programmer_emu {

using brennik::ChipTable;
using brennik::ChipTableCursor;
using brennik::ChipTableError;
using brennik::Clock;
using brennik::Pipes;
namespace {

// The chip's size as the table gives it; the identification will find it there.
std::uint32_t tableSize(ChipTable& table, const std::string& code) {
  std::unique_ptr<ChipTableCursor> cursor;
  try {
    cursor = table.open();
  } catch (const ChipTableError&) {
    return 65536;  // the run will end at the first lookup with the table's own message
  }
  if (cursor->empty()) throw EmulationError(EmulationError::Kind::EmptyTable, {}, "the chip table is empty");
  for (;;) {
    if (cursor->field("Code") == code) {
      const auto size = brennik::SizeFromText(cursor->field("Size").value_or(""));
      if (!size || *size > WindowSize) {
        throw EmulationError(EmulationError::Kind::SizeUnsupported, code,
                           "the emulator holds chips of 8 KB to 512 KB only; " + code + " is not one");
      }
      return *size;
    }
    if (cursor->atLast()) break;
    cursor->next();
  }
  throw EmulationError(EmulationError::Kind::NoSuchChip, code, "no chip with Code " + code + " in the chip table");
}

}  // namespace

std::unique_ptr<Pipes> MakeEmulatedProgrammer(const EmulatorOptions& options, ChipTable& table, Clock& clock,
                                              std::uint32_t index) {
  const std::string code = EmulatedEntry(options.emulateChip, index, options.emulateCount);
  const std::string image = EmulatedEntry(options.emulateImage, index, options.emulateCount);
  const std::string faults = EmulatedEntry(options.emulateFaults, index, options.emulateCount);
  unsigned id = 0;
  const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), id, 16);
  if (code.size() != 4 || ec != std::errc{} || end != code.data() + code.size()) {
    throw EmulationError(EmulationError::Kind::BadChipCode, code, "--emulate-chip needs four hex digits, e.g. 0120");
  }
  auto device = std::make_unique<EmulatedProgrammer>(clock);
  ChipSpec spec;
  spec.size = tableSize(table, code);
  spec.firstId = static_cast<std::uint8_t>(id >> 8);
  spec.secondId = static_cast<std::uint8_t>(id & 0xFF);
  device->model().insertChip(spec);
  if (!image.empty()) {
    std::ifstream in(image, std::ios::binary);
    if (!in) throw EmulationError(EmulationError::Kind::ImageUnreadable, image, "cannot read " + image);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() > spec.size) throw EmulationError(EmulationError::Kind::ImageTooLarge, image, image + " is larger than the emulated chip");
    device->model().loadChip(0, bytes);
  }
  if (!faults.empty()) device->model().setFaults(*FaultPlan::parse(faults));
  device->model().setPacing({options.emulateRate, Millis{options.emulateEraseMs}});
  return device;
}

}  // namespace programmer_emu
