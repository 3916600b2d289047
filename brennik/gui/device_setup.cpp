#include "brennik/gui/device_setup.h"

#include <system_error>

#include "brennik/core/exit_codes.h"
#include "brennik/core/program_end.h"
#include "brennik/platform/chip_table/paradox_chip_table.h"
#ifdef BRENNIK_HAVE_EMULATOR
#include "brennik/gui/emulated_programmer.h"
#endif
#ifdef BRENNIK_HAVE_USB
#include "brennik/platform/usb/usb_programmer.h"
#endif

namespace brennik::gui {
namespace {
constexpr const char* DefaultTable = "chips.db";

bool isFile(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

#ifdef BRENNIK_HAVE_EMULATOR
// A chip of the sample table, paced so the window's progress can be followed:
// a 64 KB chip reads in about half a second, its erase takes two.
std::unique_ptr<Pipes> openEmulator(Clock& clock) {
  auto emulator = std::make_unique<EmulatedProgrammer>(clock);
  programmer_emu::ChipSpec chip;
  chip.size = 65536;
  chip.firstId = 0x1F;  // Atmel
  chip.secondId = 0x5D;  // AT29C512 in the sample table
  emulator->model().insertChip(chip);
  emulator->model().setPacing({128 * 1024, Millis{2000}});
  return emulator;
}
#endif

std::unique_ptr<Pipes> openUsb() {
#ifdef BRENNIK_HAVE_USB
  return openProgrammer();
#else
  // Built without the USB layer: no programmer can ever be found.
  throw ProgramEnd(exit_code::Fatal, "Не удалось получить доступ к устройству!");
#endif
}
}  // namespace

std::filesystem::path chipTablePath(const Options& options) {
  if (options.chipsPath) return *options.chipsPath;
  if (!options.emulate || isFile(DefaultTable)) return DefaultTable;
  for (const char* sample : {BRENNIK_SAMPLE_CHIPS_BUILT, BRENNIK_SAMPLE_CHIPS_INSTALLED}) {
    if (isFile(sample)) return sample;
  }
  return DefaultTable;
}

Devices openDevices(const Options& options) {
  Devices devices;
  devices.clock = std::make_unique<SteadyClock>();
  if (options.emulate) {
#ifdef BRENNIK_HAVE_EMULATOR
    devices.pipes = openEmulator(*devices.clock);
#else
    throw ProgramEnd(exit_code::Fatal, "Эмулятор программатора не собран в этой версии.");
#endif
  } else {
    devices.pipes = openUsb();
  }
  // Opened by every lookup, as the operations need it; a missing table shows
  // at the first identification.
  devices.tablePath = chipTablePath(options).string();
  devices.table = std::make_unique<chip_table::ParadoxChipTable>(devices.tablePath);
  return devices;
}

}  // namespace brennik::gui
