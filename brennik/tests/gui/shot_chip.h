#pragma once
// The chip both screenshot programs show: an AT29C512 in the emulator, paced
// so that an operation shows its progress, its first byte 00h so that a
// verify finds a difference.
#include <cstdint>
#include <vector>

#include "brennik/core/memory_chip_table.h"
#include "emulators/programmer/emulated_programmer.h"

namespace brennik::gui::testing {

inline MemoryChipTable ShotChipTable() {
  return MemoryChipTable({MemoryChipTable::Chip("1F5D", "AT29C512", "512K", "5", "0", "64512")});
}

inline void PutShotChip(programmer_emu::EmulatedProgrammer& programmer) {
  programmer.model().insertChip({.size = 65536, .firstId = 0x1F, .secondId = 0x5D});
  const std::vector<std::uint8_t> firstByte{0x00};
  programmer.model().loadChip(0, firstByte);
  programmer.model().setPacing({64 * 1024, Millis{0}});
}

}  // namespace brennik::gui::testing
