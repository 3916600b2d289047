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
#include "brennik/platform/usb/usb_programmer_list.h"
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

// The index chosen among several; 0 when there is just one.
std::size_t chosenIndex(const std::vector<ProgrammerChoiceItem>& items, const ProgrammerChooser& choose) {
  if (items.size() < 2) return 0;
  const auto index = choose(items);
  if (!index || *index >= items.size()) throw StartDeclined();
  return *index;
}

std::unique_ptr<Pipes> openUsb(const ProgrammerChooser& choose, std::string& chosenName) {
#ifdef BRENNIK_HAVE_USB
  const auto found = listProgrammers();
  if (found.size() < 2) return openProgrammer();
  std::vector<ProgrammerChoiceItem> items;
  for (const ProgrammerInfo& p : found) items.push_back({p.name, p.manufacturer, p.serial});
  chosenName = items[chosenIndex(items, choose)].name;
  UsbOpenOptions open;
  open.device = chosenName;
  return openProgrammer(open);
#else
  (void)choose;
  (void)chosenName;
  // Built without the USB layer: no programmer can ever be found.
  throw ProgramEnd(exit_code::Fatal, "Не удалось получить доступ к устройству!");
#endif
}
}  // namespace

data_files::TableLocation findChipTable(const Options& options) {
  return data_files::FindChipTable(options.chipsPath, data_files::CurrentPlaces());
}

std::filesystem::path chipTablePath(const Options& options) { return findChipTable(options).path; }

Devices openDevices(const Options& options, const ProgrammerChooser& choose) {
  Devices devices;
  devices.clock = std::make_unique<SteadyClock>();
  if (options.emulate) {
#ifdef BRENNIK_HAVE_EMULATOR
    // Emulated programmers are alike; only the one chosen is made.
    std::vector<ProgrammerChoiceItem> items;
    for (int k = 1; k <= options.emulateCount; ++k) items.push_back({"emu-" + std::to_string(k), "Zentravik", ""});
    const std::size_t index = chosenIndex(items, choose);
    if (items.size() > 1) devices.programmerName = items[index].name;
    devices.pipes = openEmulator(*devices.clock);
#else
    throw ProgramEnd(exit_code::Fatal, "Эмулятор программатора не собран в этой версии.");
#endif
  } else {
    devices.pipes = openUsb(choose, devices.programmerName);
  }
  // Opened by every lookup, as the operations need it; a missing table shows
  // at the first identification.
  const auto table = findChipTable(options);
  devices.table = std::make_unique<chip_table::ParadoxChipTable>(table.path.string());
  devices.tableInUse = data_files::DescribeInRussian(table);
  return devices;
}

}  // namespace brennik::gui
