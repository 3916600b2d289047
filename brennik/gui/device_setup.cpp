#include "brennik/gui/device_setup.h"

#include "brennik/core/exit_codes.h"
#include "brennik/core/program_end.h"
#include "brennik/platform/chip_table/paradox_chip_table.h"
#include "brennik/platform/data_files/chip_table_location.h"
#ifdef BRENNIK_HAVE_EMULATOR
#include "brennik/gui/emulated_programmer.h"
#endif
#ifdef BRENNIK_HAVE_USB
#include "brennik/platform/usb/usb_programmer.h"
#endif

namespace brennik::gui {
namespace {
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

data_files::TableLocation findChipTable(const Options& options) {
  return data_files::FindChipTable(options.chipsPath, data_files::CurrentPlaces());
}

std::filesystem::path chipTablePath(const Options& options) { return findChipTable(options).path; }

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
  const auto table = findChipTable(options);
  devices.table = std::make_unique<chip_table::ParadoxChipTable>(table.path.string());
  devices.tableInUse = data_files::DescribeInRussian(table);
  return devices;
}

}  // namespace brennik::gui
