// brennik-cli: the Brennik operations from the command line.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "brennik/cli/cli_options.h"
#include "brennik/cli/console_interaction.h"
#include "brennik/cli/console_log.h"
#include "brennik/cli/emulated_programmer.h"
#include "brennik/cli/console_output.h"
#include "brennik/platform/files/complete_new_files.h"
#include "brennik/platform/signals/signal_watcher.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/fatal_error.h"
#include "brennik/core/program_end.h"
#include "brennik/core/programmer.h"
#include "brennik/core/stop_token.h"
#include "emulators/programmer/manual_clock.h"

#ifdef BRENNIK_HAVE_PARADOX
#include "brennik/platform/chip_table/paradox_chip_table.h"
#endif
#ifdef BRENNIK_HAVE_USB
#include "brennik/platform/usb/usb_programmer.h"
#endif

namespace {

using namespace brennik;

// Stands in when the build has no table reader: every lookup ends the run
// with the table's own message.
class MissingChipTable final : public ChipTable {
 public:
  std::unique_ptr<ChipTableCursor> open() override { throw ChipTableError("built without a chip table reader"); }
};

std::string chipTablePath(const cli::Options& options) {
  if (!options.chips.empty()) return options.chips;
#ifdef BRENNIK_SAMPLE_CHIPS_DB
  std::error_code ec;
  if (options.emulate && !std::filesystem::exists("chips.db", ec)) return BRENNIK_SAMPLE_CHIPS_DB;
#endif
  return "chips.db";
}

std::unique_ptr<ChipTable> openChipTable(const std::string& path) {
#ifdef BRENNIK_HAVE_PARADOX
  return std::make_unique<chip_table::ParadoxChipTable>(path);
#else
  (void)path;
  return std::make_unique<MissingChipTable>();
#endif
}

std::unique_ptr<Pipes> openUsbProgrammer(Interaction& interaction) {
#ifdef BRENNIK_HAVE_USB
  try {
    return openProgrammer();
  } catch (const UsbAccessDenied& denied) {
    interaction.fatal(std::string(denied.what()) + "\n\r" + FatalClosing);
    std::fprintf(stderr, "%s\n", denied.detail().c_str());
    throw;
  } catch (const ProgramEnd& end) {
    interaction.fatal(std::string(end.what()) + "\n\r" + FatalClosing);
    throw;
  }
#else
  FatalError(interaction, "Не удалось получить доступ к устройству!");
#endif
}

// The run's outcome before signals and failed output are taken into account.
int runOperation(const cli::Options& options, StopToken& stop, cli::ConsoleOutput& out, cli::ConsoleOutput& err) {
  SteadyClock steady;
  programmer_emu::ManualClock simulated;
  Clock& clock = options.emulateInstant ? static_cast<Clock&>(simulated) : steady;
  const bool saving = options.command == cli::Command::Read && !options.file.empty();
  cli::ConsoleInteraction interaction(options.file, options.waitLimit, err);
  cli::ConsoleLog log(out, err, ::isatty(STDERR_FILENO) == 1, steady);
  files::CompleteNewFiles files;
  try {
    const auto table = openChipTable(chipTablePath(options));
    std::unique_ptr<Pipes> pipes;
    if (options.emulate) {
      try {
        pipes = cli::MakeEmulatedProgrammer(options, *table, clock);
      } catch (const cli::EmulationError& error) {
        std::fprintf(stderr, "brennik-cli: %s\n", error.what());
        return exit_code::Usage;
      }
    } else {
      pipes = openUsbProgrammer(interaction);
    }
    // Stopped while starting up: no operation to run.
    if (stop.raised()) return exit_code::OperationFailed;
    Programmer programmer(*pipes, *table, interaction, log, clock, files);
    switch (options.command) {
      case cli::Command::Identify: programmer.identify(stop); break;
      case cli::Command::Read: programmer.read(!saving, stop); break;
      case cli::Command::Erase: programmer.erase(stop); break;
      case cli::Command::Write: programmer.write(options.noErase, stop); break;
    }
    return programmer.lastOperationSucceeded() ? exit_code::Ok : exit_code::OperationFailed;
  } catch (const ProgramEnd& end) {
    return end.exitCode();
  }
}

// A signal or output that cannot be written stops the operation; once it has
// unwound (the programmer settled, a read's unfinished file gone) the run
// ends with 128 + the signal, or 1 for the output.
int run(const cli::Options& options, SignalWatcher& signals) {
  StopToken stop;
  cli::ConsoleOutput out(STDOUT_FILENO);
  cli::ConsoleOutput err(STDERR_FILENO);
  out.onFailure([&stop] { stop.raise(); });
  err.onFailure([&stop] { stop.raise(); });
  int code = 0;
  {
    const SignalWatcher::Scope watched(signals, [&stop](int) { stop.raise(); });
    code = runOperation(options, stop, out, err);
  }
  if (signals.signal() != 0) {
    err.write((::isatty(STDERR_FILENO) == 1 ? "\n" : "") + signals.interruptedLine() + "\n");
    return signals.exitCode();
  }
  if (out.failed() || err.failed()) return exit_code::OutputFailed;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(brennik::cli::UsageText, stdout);
    return brennik::exit_code::Ok;
  }
  const auto parsed = brennik::cli::ParseOptions(args);
  if (const auto* error = std::get_if<brennik::cli::UsageError>(&parsed)) {
    std::fprintf(stderr, "brennik-cli: %s\n\n%s", error->message.c_str(), brennik::cli::UsageText);
    return brennik::exit_code::Usage;
  }
  try {
    brennik::SignalWatcher signals("brennik-cli");
    return run(std::get<brennik::cli::Options>(parsed), signals);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "brennik-cli: %s\n", error.what());
    return brennik::exit_code::Fatal;
  }
}
