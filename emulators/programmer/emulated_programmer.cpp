/*
 * Builds an emulated programmer from the emulator options and the chip table.
 * MakeEmulatedProgrammer takes this programmer's entries from the comma lists and chooses the
 * chip, either by code through tableChip or through DefaultEmulatedChip. It then inserts the chip
 * into the device model with its ID bytes, loads any image, sets faults and pacing, and records
 * the chip for DescribeEmulatedChip. With --emulate-persist the image file is remembered along
 * with the contents it loaded, so saveKeptImage writes the chip back only when the session changed
 * it. A request that cannot be met throws EmulationError, while a table that cannot be opened
 * yields a placeholder chip.
 */
#include "emulators/programmer/emulated_programmer.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "brennik/core/chip_lookup.h"
#include "brennik/core/command_block.h"
#include "common/complete_file.h"

namespace programmer_emu {

using brennik::ChipTable;
using brennik::ChipTableCursor;
using brennik::ChipTableError;
using brennik::Clock;
using brennik::Pipes;
namespace {

// Reads the record's Size field, treating a missing field as empty text. The size is kept only
// when it parses and does not exceed WindowSize; smaller or non-power-of-two sizes pass here and
// are checked later by ProgrammerModel::insertChip.
std::optional<std::uint32_t> modelledSize(const ChipTableCursor& cursor) {
  const auto size = brennik::SizeFromText(cursor.field("Size").value_or(""));
  if (!size || *size > WindowSize) return std::nullopt;
  return size;
}

// Whether both the erase and the write of the operations run on the record.
bool erasedAndWritten(const ChipTableCursor& cursor, std::uint32_t size) {
  // A missing field is read as empty text before TableInteger converts it.
  const auto number = [&cursor](const char* name) { return brennik::TableInteger(cursor.field(name).value_or("")); };
  const auto type = static_cast<std::uint16_t>(number("Type"));
  const auto tErase = number("tErase");
  const auto tWrite = number("tWrite");
  // For an EPROM record only the low seven bits of tWrite are compared, so a tWrite of 0x82 counts
  // as algorithm 2 and is accepted together with an erase code from this list.
  const bool eraseCode = tErase == 4 || tErase == 5 || tErase == 132 || tErase == 133;
  if (type == brennik::chip_type::Eprom) {
    const int algorithm = tWrite & 0x7F;
    return eraseCode && algorithm >= 1 && algorithm <= 4;
  }
  // Any other type must be FlashFC, and besides the erase code only the 32768- and 65536-byte
  // sizes qualify.
  return type == brennik::chip_type::FlashFC && eraseCode && (size == 32768 || size == 65536);
}

// An empty table throws EmulationError, not ChipTableError, so the callers' catch blocks let it
// pass through.
std::unique_ptr<ChipTableCursor> openTable(ChipTable& table) {
  auto cursor = table.open();
  if (cursor->empty()) throw EmulationError(EmulationError::Kind::EmptyTable, {}, "the chip table is empty");
  return cursor;
}

// Missing Code or Name fields become empty strings; DescribeEmulatedChip shows an empty name as "a
// chip".
EmulatedChip recordAt(const ChipTableCursor& cursor, std::uint32_t size) {
  return {cursor.field("Code").value_or(""), cursor.field("Name").value_or(""), size};
}

// The chip of `code` as the table gives it; the identification will find it there.
EmulatedChip tableChip(ChipTable& table, const std::string& code) {
  std::unique_ptr<ChipTableCursor> cursor;
  try {
    cursor = openTable(table);
  } catch (const ChipTableError&) {
    return {code, "", 65536};  // the run will end at the first lookup with the table's own message
  }
  // The records are scanned in order from the first, and the first whose Code equals `code` wins.
  // A matching record with an unmodelled size throws at once instead of the scan looking further.
  for (;;) {
    if (cursor->field("Code") == code) {
      const auto size = modelledSize(*cursor);
      if (!size) {
        throw EmulationError(EmulationError::Kind::SizeUnsupported, code,
                             "the emulator holds chips of 8 KB to 512 KB only; " + code + " is not one");
      }
      return recordAt(*cursor, *size);
    }
    if (cursor->atLast()) break;
    cursor->next();
  }
  // This is reached only after atLast(), so every record has been compared.
  throw EmulationError(EmulationError::Kind::NoSuchChip, code, "no chip with Code " + code + " in the chip table");
}

}  // namespace

EmulatedChip DefaultEmulatedChip(ChipTable& table) {
  std::unique_ptr<ChipTableCursor> cursor;
  try {
    cursor = openTable(table);
  } catch (const ChipTableError&) {
    return {"0120", "", 131072};  // the run will end at the first lookup with the table's own message
  }
  // One pass serves both choices: the first fully usable record returns at once, and the first
  // record of a modelled size is remembered as the fallback.
  std::optional<EmulatedChip> firstHeld;
  for (;;) {
    if (const auto size = modelledSize(*cursor)) {
      if (erasedAndWritten(*cursor, *size)) return recordAt(*cursor, *size);
      if (!firstHeld) firstHeld = recordAt(*cursor, *size);
    }
    if (cursor->atLast()) break;
    cursor->next();
  }
  if (firstHeld) return *firstHeld;
  throw EmulationError(EmulationError::Kind::NoChipToModel, {},
                       "the chip table holds no chip of 8 KB to 512 KB, the sizes the emulator holds");
}

// The size is divided by 1024 in whole numbers, so a 131072-byte chip prints as 128 KB.
std::string DescribeEmulatedChip(const EmulatedChip& chip) {
  return (chip.name.empty() ? std::string("a chip") : chip.name) + " (Code " + chip.code + ", " +
         std::to_string(chip.size / 1024) + " KB)";
}

std::optional<std::string> EmulatedProgrammer::saveKeptImage() {
  // When keepIn was never called there is nothing to save.
  if (keptIn_.empty()) return std::nullopt;
  const std::vector<std::uint8_t> contents = model_.chipContents();
  // Comparing with what was loaded or last saved skips the write when the chip is unchanged. After
  // a successful save, a later call with no change writes nothing again.
  if (contents == loaded_) return std::nullopt;
  try {
    auto file = chiptools::CompleteFile::open(keptIn_, chiptools::CompleteFile::Mode::Replace);
    if (!file.write(contents)) throw chiptools::CompleteFileError("write", file.lastError());
    file.commit();
    // loaded_ is updated only after commit, so after a failed save the next call tries again.
    loaded_ = contents;
  } catch (const chiptools::CompleteFileError& error) {
    // The error number carried by CompleteFileError is turned into text with strerror.
    return "the emulated chip was not kept in " + keptIn_ + ": " + std::strerror(error.error());
  }
  return std::nullopt;
}

std::unique_ptr<EmulatedProgrammer> MakeEmulatedProgrammer(const EmulatorOptions& options, ChipTable& table,
                                                           Clock& clock, std::uint32_t index) {
  // Each value is reduced to this programmer's entry; with one programmer, or a value without a
  // comma, the whole value is used.
  const std::string code = EmulatedEntry(options.emulateChip, index, options.emulateCount);
  const std::string image = EmulatedEntry(options.emulateImage, index, options.emulateCount);
  const std::string faults = EmulatedEntry(options.emulateFaults, index, options.emulateCount);
  EmulatedChip chip;
  if (code.empty()) {
    chip = DefaultEmulatedChip(table);
  } else {
    unsigned id = 0;
    const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), id, 16);
    // The code must be exactly four hex digits: "12G4" stops from_chars early and "120" has the
    // wrong length, so both are rejected before the table is searched.
    if (code.size() != 4 || ec != std::errc{} || end != code.data() + code.size()) {
      throw EmulationError(EmulationError::Kind::BadChipCode, code, "--emulate-chip needs four hex digits, e.g. 0120");
    }
    chip = tableChip(table, code);
  }
  unsigned id = 0;
  // This code came from the table or the default, so it is read without the four-digit check.
  // "ABCD" gives firstId 0xAB and secondId 0xCD.
  std::from_chars(chip.code.data(), chip.code.data() + chip.code.size(), id, 16);
  auto device = std::make_unique<EmulatedProgrammer>(clock);
  ChipSpec spec;
  spec.size = chip.size;
  spec.firstId = static_cast<std::uint8_t>(id >> 8);
  spec.secondId = static_cast<std::uint8_t>(id & 0xFF);
  // insertChip replaces the chip with an erased one of the new size, so it must come before
  // loadChip or the image would be wiped.
  device->model().insertChip(spec);
  if (!image.empty()) {
    // A chip kept between runs starts erased the first time.
    std::error_code error;
    // A filesystem error does not count as a first run, so the file is then opened and a failure
    // is reported as unreadable.
    const bool firstRun = options.emulatePersist && !std::filesystem::exists(image, error) && !error;
    std::ifstream in;
    if (!firstRun) in.open(image, std::ios::binary);
    if (!firstRun && !in) throw EmulationError(EmulationError::Kind::ImageUnreadable, image, "cannot read " + image);
    std::vector<std::uint8_t> bytes;
    if (!firstRun) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A shorter image is loaded from offset 0, and the rest of the chip stays as insertChip filled
    // it.
    if (bytes.size() > spec.size) throw EmulationError(EmulationError::Kind::ImageTooLarge, image, image + " is larger than the emulated chip");
    device->model().loadChip(0, bytes);
    // The contents recorded are those after loading, so saveKeptImage writes only when the session
    // changed the chip.
    if (options.emulatePersist) device->keepIn(image, device->model().chipContents());
  }
  if (!faults.empty()) device->model().setFaults(*FaultPlan::parse(faults));
  // The erase time is given in milliseconds; a rate of 0 makes block transfers instant.
  device->model().setPacing({options.emulateRate, Millis{options.emulateEraseMs}});
  device->setChip(std::move(chip));
  return device;
}

}  // namespace programmer_emu
