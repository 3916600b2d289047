/*
 * Builds the Devices a session runs with. It sets up a clock (manual for instant emulation, steady
 * otherwise) and the chip table found from the options and the current places. It then opens the
 * programmer pipes: a replayed transcript first, otherwise an emulated programmer, otherwise USB.
 * When there are several programmers, the chooser callback picks one, and declining throws
 * StartDeclined. Replay, emulation and transcript-file failures become ProgramEnd with the usage
 * exit code, and a transcript path wraps the chosen pipes in recording pipes.
 */
#include "brennik/gui/device_setup.h"

#include <QString>

#include "brennik/core/exit_codes.h"
#include "brennik/gui/window_texts.h"
#include "brennik/core/program_end.h"
#include "brennik/core/programmer_unavailable.h"
#include "brennik/platform/chip_table/paradox_chip_table.h"
#include "brennik/platform/chip_table/table_target.h"
#include "brennik/platform/data_files/chip_table_location.h"
#include "brennik/platform/transcript/recording_pipes.h"
#include "emulators/programmer/emulated_programmer.h"
#include "emulators/programmer/manual_clock.h"
#include "emulators/programmer/replay_pipes.h"
#ifdef BRENNIK_HAVE_USB
#include "brennik/platform/usb/usb_programmer.h"
#include "brennik/platform/usb/usb_programmer_list.h"
#endif

namespace brennik::gui {
namespace {
// The window's own words for an emulator that cannot be set up.
std::string emulationProblem(const programmer_emu::EmulationError& error) {
  using Kind = programmer_emu::EmulationError::Kind;
  const char* pattern = nullptr;
  switch (error.kind()) {
    case Kind::EmptyTable: pattern = text::EmulatedTableEmpty; break;
    case Kind::SizeUnsupported: pattern = text::EmulatedSizeUnsupported; break;
    case Kind::NoSuchChip: pattern = text::EmulatedNoSuchChip; break;
    case Kind::BadChipCode: pattern = text::EmulatedBadChipCode; break;
    case Kind::ImageUnreadable: pattern = text::EmulatedImageUnreadable; break;
    case Kind::ImageTooLarge: pattern = text::EmulatedImageTooLarge; break;
    case Kind::NoChipToModel: pattern = text::EmulatedNoChipToModel; break;
  }
  QString line = QString::fromUtf8(pattern);
  // arg is called only when the pattern has a place for the value, so a pattern without one is
  // shown unchanged.
  if (line.contains(QLatin1String("%1"))) line = line.arg(QString::fromStdString(error.value()));
  return line.toStdString();
}

// The index chosen among several; 0 when there is just one.
std::size_t chosenIndex(const std::vector<ProgrammerChoiceItem>& items, const ProgrammerChooser& choose) {
  // The chooser is not called for zero or one items. An empty list also yields 0.
  if (items.size() < 2) return 0;
  const auto index = choose(items);
  // No choice, or an index past the list, ends the start.
  if (!index || *index >= items.size()) throw StartDeclined();
  return *index;
}

std::unique_ptr<Pipes> openUsb(const ProgrammerChooser& choose, std::string& chosenName) {
#ifdef BRENNIK_HAVE_USB
  const auto found = listProgrammers();
  // With fewer than two programmers found, the default open is used and chosenName stays
  // unchanged.
  if (found.size() < 2) return openProgrammer();
  std::vector<ProgrammerChoiceItem> items;
  for (const ProgrammerInfo& p : found) items.push_back({p.name, p.manufacturer, p.serial});
  // The chosen programmer is opened by its name.
  chosenName = items[chosenIndex(items, choose)].name;
  UsbOpenOptions open;
  open.device = chosenName;
  return openProgrammer(open);
#else
  (void)choose;
  (void)chosenName;
  // Built without the USB layer: no programmer can ever be found.
  throw ProgrammerUnavailable(exit_code::Fatal, localized("Не удалось получить доступ к устройству!"), Unavailable::NotOnBus,
                              localized("Эта сборка Brennik не работает с USB: запустите brennik --emulate."));
#endif
}
}  // namespace

data_files::TableLocation findChipTable(const Options& options) {
  return data_files::FindChipTable(options.chipsPath, data_files::CurrentPlaces());
}

std::filesystem::path chipTablePath(const Options& options) { return findChipTable(options).path; }

Devices openDevices(const Options& options, const ProgrammerChooser& choose) {
  Devices devices;
  // Instant emulation uses a clock that advances only when told to, so emulated operations take no
  // real time.
  if (options.emulateInstant) {
    devices.clock = std::make_unique<programmer_emu::ManualClock>();
  } else {
    devices.clock = std::make_unique<SteadyClock>();
  }
  // The table first: the emulated chip is looked up in it.
  const auto places = data_files::CurrentPlaces();
  const auto table = data_files::FindChipTable(options.chipsPath, places);
  // The target can differ from the located table: a change of the installed sample goes to the
  // user's own copy.
  devices.tablePath = chip_table::tableTarget(table, places);
  // Once a change of the installed sample has made the user's own table, that one is read.
  devices.table = std::make_unique<chip_table::TargetChipTable>(devices.tablePath);
  devices.tableInUse = data_files::Describe(table);
  // A replay takes priority over both emulation and USB.
  if (!options.emulateReplay.empty()) {
    try {
      devices.pipes = std::make_unique<programmer_emu::ReplayPipes>(
          programmer_emu::LoadTranscript(options.emulateReplay), *devices.clock, options.emulateInstant,
          [](const std::string& why) { std::fprintf(stderr, "brennik: %s\n", why.c_str()); });
    } catch (const programmer_emu::ReplayError& error) {
      // A transcript that cannot be loaded ends the program with the usage exit code, not a device
      // error.
      throw ProgramEnd(exit_code::Usage, error.what());
    }
  } else if (options.emulate) {
    // Emulated programmers are alike but for their comma-list entries; only
    // the one chosen is made.
    std::vector<ProgrammerChoiceItem> items;
    // Builds one entry per emulated programmer, named emu-1 to emu-N. With an emulateCount of 0
    // the list is empty and index 0 is still used.
    for (std::uint32_t k = 1; k <= options.emulateCount; ++k) {
      items.push_back({"emu-" + std::to_string(k), "Zentravik", ""});
    }
    const std::size_t index = chosenIndex(items, choose);
    // The name is kept only when there was a choice to make.
    if (items.size() > 1) devices.programmerName = items[index].name;
    try {
      auto emulated = programmer_emu::MakeEmulatedProgrammer(options, *devices.table, *devices.clock,
                                                             static_cast<std::uint32_t>(index));
      const programmer_emu::EmulatedChip& chip = emulated->chip();
      if (!chip.name.empty()) {  // else the table cannot be read, which the first operation says
        // The size is shown in KiB, for example 524288 bytes shows as 512.
        devices.emulatorInUse = fill(text::EmulatorInUse.str(), {chip.name, chip.code, std::to_string(chip.size / 1024)});
      }
      devices.pipes = std::move(emulated);
    } catch (const programmer_emu::EmulationError& error) {
      throw ProgramEnd(exit_code::Usage, emulationProblem(error));
    }
  } else {
    devices.pipes = openUsb(choose, devices.programmerName);
  }
  if (!options.transcript.empty()) {
    try {
      devices.transcript = std::make_unique<chiptools::TranscriptFile>(options.transcript);
    } catch (const std::runtime_error& error) {
      throw ProgramEnd(exit_code::Usage, error.what());
    }
    // The recording pipes forward to the chosen pipes and write to the transcript, so both must
    // outlive them; both are owned by devices.
    devices.recording = std::make_unique<transcript::RecordingPipes>(*devices.pipes, *devices.transcript);
  }
  return devices;
}

}  // namespace brennik::gui
