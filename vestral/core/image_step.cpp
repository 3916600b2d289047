/*
 * Runs either the read or the write step, chosen by the ReadTarget setting. The write path loads
 * the HEX file unless the run already holds loaded images. It writes the transfer records to a
 * scratch file and sends them line by line or byte by byte, then sets the boot status byte and can
 * verify the result. The read path reads flash or EEPROM into cleared images and turns them into
 * records for the console or the output file. Both paths use read-back time-outs that run on the
 * run's clock.
 */
#include "vestral/core/image_step.h"

#include <memory>

#include "vestral/core/maintenance.h"
#include "vestral/core/transfer_records.h"

namespace vestral {
namespace {

TransferLayout layoutOf(const Settings& settings) {
  return {settings.RecordSize, settings.CrcStopAddress, settings.OscillatorRecord};
}

// The chunks' deadlines run on the run's clock.
ReadbackTimeouts readbackOf(Run& run) {
  ReadbackTimeouts timeouts = run.services().readback;
  // A clock already supplied through the services is kept; only a missing one is replaced.
  if (timeouts.clock == nullptr) timeouts.clock = &run.clock();
  return timeouts;
}

int writePath(Run& run, HexImages& images, bool loaded, TempFiles& tempFiles, const ImageStepServices& services) {
  const Settings& settings = run.settings();
  if (!loaded) {
    const auto load = loadHexFile(settings.HexFileName, images);
    for (const auto& message : load.messages) run.writeLine(message);
    if (load.status != HexFileStatus::Loaded) return exit_code::BadHexFile;
  }

  // The records go through a private scratch file, never a file of the
  // user's; it goes away with this object on every way out. None of them
  // crosses a flash page, whatever the record size.
  TransferLayout layout = layoutOf(settings);
  // Only the write path sets the page size; the read path's records keep the layout's default.
  layout.pageSize = FlashPageSize;
  const auto transferFile = tempFiles.create(buildTransferRecords(images, layout));
  // The records are read back from the scratch file, so the bytes that are sent are exactly what
  // the file holds.
  const std::string records = transferFile->read();

  const auto stats = settings.ByteByByte
                         ? TransmitByteByByte(run.link(), run.console(), records, services.transmission, services.progress)
                         : TransmitLineByLine(run.link(), run.console(), records, services.transmission, services.progress);
  if (!run.AbortRequested()) {
    run.write(statisticsText(stats, run.clock().now() - run.StartTick));
    run.console().flush();
  }
  // The boot status record is sent whatever the transmission's outcome. Its answer is recorded
  // through the run's failure note, not through this function's return value.
  SetBootStatusByte(run);
  bool verified = true;
  if (settings.VerifyAfterWrite) verified = VerifyImages(run.link(), run.console(), images, readbackOf(run), services.progress);
  // An abort takes precedence over a failed verification.
  if (run.AbortRequested()) return exit_code::Aborted;
  return verified ? exit_code::Ok : exit_code::VerifyFailed;
}

int readPath(Run& run, HexImages& images, OutputFiles& outputFiles, const ImageStepServices& services) {
  const Settings& settings = run.settings();
  // A ReadTarget of 1 selects EEPROM; any other non-zero value reads flash.
  const Memory memory = settings.ReadTarget == 1 ? Memory::Eeprom : Memory::Flash;
  // Clearing first leaves every cell that was not read at FFh.
  images.clear();
  if (!ReadOrVerifyRange(run.link(), run.console(), memory, images, false, readbackOf(run), services.progress)) {
    return run.AbortRequested() ? exit_code::Aborted : exit_code::VerifyFailed;
  }
  const std::string records = buildTransferRecords(images, layoutOf(settings));
  if (settings.HexFileName.empty()) {
    run.write(records);
    run.console().flush();
  } else {
    // A save that was prepared earlier is moved out of the run, so it is committed at most once.
    auto pending = run.pendingSave ? std::move(run.pendingSave) : outputFiles.prepare(settings.HexFileName);
    pending->commit(records);
  }
  return exit_code::Ok;
}

}  // namespace

int runImageStep(Run& run) {
  const ImageStepServices& services = run.services();
  // This check runs before either path touches any file.
  if (services.tempFiles == nullptr || services.outputFiles == nullptr) {
    throw RunError("the program was built without its file layers");
  }
  if (run.settings().ReadTarget != 0) {
    // 66 KB: kept off the stack.
    auto images = std::make_unique<HexImages>();
    return readPath(run, *images, *services.outputFiles, services);
  }
  // The images loaded before the port opened, when the run prepared them.
  const bool loaded = run.loadedImages != nullptr;
  auto images = loaded ? std::move(run.loadedImages) : std::make_unique<HexImages>();
  return writePath(run, *images, loaded, *services.tempFiles, services);
}

}  // namespace vestral
