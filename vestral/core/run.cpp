#include "vestral/core/run.h"

#include <array>

#include "vestral/core/image_step.h"
#include "vestral/core/maintenance.h"
#include "vestral/core/output_file.h"

namespace vestral {
namespace {

constexpr std::string_view ErrorPrefix = "Vestral ERROR: ";
constexpr std::string_view WarningPrefix = "vestral: ";

// -t colour number to console attribute (1 blue, 2 green, 4 red, 8 bright;
// black background).
constexpr std::array<unsigned, 16> ColourTable = {0, 4, 2, 1, 3, 5, 6, 7, 8, 12, 10, 9, 11, 13, 14, 15};

void SetUpPort(Run& run) {
  const Settings& settings = run.settings();
  run.link().open();
  run.write(bannerLine() + "\r\n\n");  // its line end and an empty line
  if (settings.ReadTarget != 0) {
    run.writeLine("Reading intel hex file: " + settings.HexFileName);
  } else {
    run.write("Sending ");
    run.console().flush();
    run.writeLine(std::string(settings.ByteByByte ? "byte by byte intel hex file: " : "line by line intel hex file: ") +
                  settings.HexFileName);
  }
  run.write("Serial port parameters: " + settings.portName + ":");
  run.console().flush();
  run.writeLine(std::to_string(settings.baudRate) + ",N,8,1\r\n");
}

void holdPsenLow(Run& run) {
  SerialPort& port = run.port();
  port.setRts(true);
  if (!port.hasModemLines())
    run.writeLine("Note: " + run.settings().portName + " has no RTS line (a pseudo-terminal?); PSEN is not driven.");
  run.writeLine("PSEN is now low, reset T89c51RD2 microcontroller and press enter to continue.");
  run.console().flush();
  // A Ctrl-C that lands between the prompt and its wait must still end it.
  (void)run.console().readLineUnlessStopped(run.stop());
  port.setRts(false);
  port.clear(true, true);
}

void readOrWrite(Run& run) {
  const Settings& settings = run.settings();
  if (settings.ReadTarget != 0) {
    run.securityState = ReadSecurityState(run);
    if (run.securityState == SecurityUnknown) return;
    if (run.securityState == SecurityReadLocked) {
      run.writeLine("\r\nChip read locked (SSB set)! Erase chip to clear SSB.");
      run.noteFailure(exit_code::Locked);
      return;
    }
  } else {
    const char first = ReadSecurityState(run);
    run.securityState = first;
    if (first != SecurityWriteLocked && first != SecurityUnknown) run.securityState = ReadSecurityState(run);
    if (run.securityState == SecurityUnknown) return;
    if (first == SecurityWriteLocked || run.securityState == SecurityReadLocked) {
      run.writeLine("\r\nChip write locked (SSB set)! Erase chip to clear SSB.");
      run.noteFailure(exit_code::Locked);
      return;
    }
    run.writeLine("\r\nTransmitting intel hex file:");
  }
  run.noteFailure(runImageStep(run));
}

// From the port's opening to the closing prompt. Throws on the error path.
int runSequence(Run& run) {
  const Settings& settings = run.settings();
  // -d 1 (the console window command) has no counterpart on Linux.
  SetUpPort(run);
  const bool coloured = settings.TextColour < 16;
  if (coloured) run.console().setColour(ColourTable[settings.TextColour]);
  if (settings.PsenViaRts) holdPsenLow(run);
  run.StartTick = run.clock().now();
  if (!run.link().Synchronise()) {
    run.writeLine("\r\nSynchronization failed, transmission aborted!");
    run.noteFailure(exit_code::SyncFailed);
  } else {
    run.writeLine("\r\nSynchronization done.");
    if (settings.EraseFirst || settings.CrcStopAddress != -1 || settings.VerifyAfterWrite) EraseChip(run);
    if (!run.maintenanceOnly) readOrWrite(run);
    if (settings.LockLevel != 0) SetLockLevel(run);
  }
  const bool aborted = run.AbortRequested();
  if (aborted) run.writeLine("Program aborted by user!");
  // Nobody waits at the prompt of a run told to end (SIGTERM, SIGHUP), nor
  // at one whose output cannot be seen.
  if (!run.stop().ending() && !run.console().outputFailed()) {
    run.write("Press enter to continue ...");
    run.console().flush();
    (void)run.console().readLineUnlessEnding(run.stop());
  }
  if (coloured) run.console().restoreColour();
  run.port().close();
  // A Ctrl-C at the prompt itself ends the wait for Enter; it is a stop by
  // the user all the same.
  return aborted || run.AbortRequested() ? exit_code::Aborted : run.exitCode();
}

bool needsHexFile(const Settings& settings) {
  if (!settings.HexFileName.empty()) return true;
  const bool maintenanceAsked = settings.EraseFirst || settings.LockLevel != 0;
  const bool imageAsked = settings.CrcStopAddress != -1 || settings.VerifyAfterWrite || !settings.OscillatorRecord.empty();
  return !maintenanceAsked || imageAsked;
}

// Everything that can be found wrong before the port opens is found then,
// so that no record reaches the chip for a typo: the lock level, the whole
// HEX file of a write, the folder a read is saved to. Returns exit_code::Ok
// or the code to end with (its lines written). File errors throw.
int prepareRun(Run& run) {
  const Settings& settings = run.settings();
  if (settings.LockLevel != 0 && settings.LockLevel != 2 && settings.LockLevel != 3) {
    run.writeLine("Lock level value out of range.");
    run.console().warn(std::string(WarningPrefix) + "-l takes the lock level 2 or 3");
    return exit_code::BadOption;
  }
  if (settings.ReadTarget != 0) {
    if (!settings.HexFileName.empty() && run.services().outputFiles != nullptr)
      run.pendingSave = run.services().outputFiles->prepare(settings.HexFileName);
    return exit_code::Ok;
  }
  if (!needsHexFile(settings)) {
    run.maintenanceOnly = true;
    return exit_code::Ok;
  }
  if (settings.HexFileName.empty()) {
    // "File  doesn't exist!" follows; it does not say that none was named.
    run.console().warn(std::string(WarningPrefix) +
                       "no file was given: -f FILE names the Intel HEX file to write (vestral -h lists the parameters)");
  }
  auto images = std::make_unique<HexImages>();
  HexFileLoad load;
  try {
    load = loadHexFile(settings.HexFileName, *images);
  } catch (const std::runtime_error& error) {
    throw RunError(error.what(), exit_code::BadHexFile);  // unreadable: a bad file all the same
  }
  for (const auto& message : load.messages) run.writeLine(message);
  if (load.status != HexFileStatus::Loaded) return exit_code::BadHexFile;
  run.loadedImages = std::move(images);
  return exit_code::Ok;
}

void closeQuietly(SerialPort& port) {
  try {
    port.close();
  } catch (const std::exception&) {
    // The error line that follows says what went wrong first.
  }
}

// Output that could not be written makes the run a failure, unless the
// user stopped it: that is how it ended.
int withOutputJudged(int code, const Console& console, const StopSignal& stop) {
  if (console.outputFailed() && !stop.raised()) return exit_code::Error;
  return code;
}

}  // namespace

Run::Run(Settings settings, SerialPort& port, Console& console, const StopSignal& stop, Clock& clock,
         ImageStepServices services)
    : settings_(std::move(settings)),
      port_(port),
      console_(console),
      stop_(stop),
      clock_(clock),
      services_(services),
      link_(port, console, stop, PortSettings{settings_.portName, settings_.baudRate}) {}

bool Run::AbortRequested() const { return stop_.raised(); }

void Run::noteFailure(int exitCode) {
  if (exitCode_ == exit_code::Ok) exitCode_ = exitCode;
}

void Run::write(std::string_view text) { console_.write(text); }

void Run::writeLine(std::string_view text) {
  console_.write(text);
  console_.write("\n");
}

int runVestral(std::string_view commandLine, SerialPort& port, Console& console, const StopSignal& stop,
               Clock& clock, const ImageStepServices& services) {
  const auto errorLine = [&](std::string_view message) {
    console.write(std::string(ErrorPrefix) + std::string(message) + "\n");
    console.flush();
  };
  Settings settings;
  try {
    settings = ParseOptions(commandLine);
  } catch (const OptionError& error) {
    errorLine(error.what());
    if (!error.hint().empty()) console.warn(std::string(WarningPrefix) + error.hint());
    return withOutputJudged(exit_code::BadOption, console, stop);
  }
  // What the command line holds that the run does not use as written is
  // said before anything is opened.
  for (const std::string& warning : settings.warnings) console.warn(std::string(WarningPrefix) + warning);
  if (settings.noParameters || settings.HelpRequested) {
    ShowHelp(console, &stop);
    return withOutputJudged(stop.raised() ? exit_code::Aborted : exit_code::Ok, console, stop);
  }
  // A command line that may not say what the user meant ends the run here:
  // no port is opened, no record sent.
  if (!settings.refusals.empty()) {
    for (const std::string& refusal : settings.refusals) console.warn(std::string(WarningPrefix) + refusal);
    console.warn(std::string(WarningPrefix) + "nothing was done; vestral -h lists the parameters");
    return withOutputJudged(exit_code::BadOption, console, stop);
  }
  Run run(std::move(settings), port, console, stop, clock, services);
  const int code = [&] {
    try {
      if (const int refused = prepareRun(run); refused != exit_code::Ok) return refused;
      return runSequence(run);
    } catch (const RunError& error) {
      closeQuietly(port);
      errorLine(error.what());
      return error.exitCode();
    } catch (const PortError& error) {
      closeQuietly(port);
      errorLine(error.what());
      if (!error.hint().empty()) console.warn(std::string(WarningPrefix) + error.hint());
      return exit_code::Error;
    } catch (const SaveError& error) {
      closeQuietly(port);
      errorLine(error.what());
      console.warn(std::string(WarningPrefix) + error.hint());
      return exit_code::Error;
    } catch (const std::exception& error) {
      // Port and file errors.
      closeQuietly(port);
      errorLine(error.what());
      return exit_code::Error;
    }
  }();
  return withOutputJudged(code, console, stop);
}

}  // namespace vestral
