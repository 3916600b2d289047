#include "brennik/cli/all_programmers.h"

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "brennik/cli/console_interaction.h"
#include "brennik/cli/console_log.h"
#include "brennik/cli/emulated_programmer.h"
#include "brennik/cli/prefixed_lines.h"
#include "brennik/cli/programmer_choice.h"
#include "brennik/cli/run_summary.h"
#include "brennik/cli/shared_chip_table.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/fatal_error.h"
#include "brennik/core/program_end.h"
#include "brennik/core/programmer.h"
#include "emulators/programmer/manual_clock.h"

namespace brennik::cli {
namespace {

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

bool runCommand(const Options& options, Programmer& programmer) {
  switch (options.command) {
    case Command::Identify: programmer.identify(); break;
    case Command::Read: programmer.read(options.file.empty()); break;
    case Command::Erase: programmer.erase(); break;
    case Command::Write: programmer.write(options.noErase); break;
  }
  return programmer.lastOperationSucceeded();
}

struct SharedOutput {
  SharedLines out;
  SharedLines err;
};

// One programmer's whole run, as a single brennik-cli run on it would go.
void runOne(const Options& options, const std::string& name, ChipTable& table, SignalWatcher& signals,
            SharedOutput& output, ProgrammerOutcome& outcome) {
  const auto begin = std::chrono::steady_clock::now();
  outcome.name = name;
  PrefixedStream out(output.out, name);
  PrefixedStream err(output.err, name);
  SteadyClock steady;
  programmer_emu::ManualClock simulated;  // each its own: simulated time is per programmer
  Clock& clock = options.emulateInstant ? static_cast<Clock&>(simulated) : steady;
  const std::string file =
      options.command == Command::Read ? replaceAll(options.file, DevicePlaceholder, name) : options.file;
  ConsoleInteraction interaction(file, options.waitLimit, err.file());
  ConsoleLog log(out.file(), err.file(), false, steady);
  try {
    const auto pipes = OpenChosenProgrammer(options, name, table, clock, interaction, err.file());
    Programmer programmer(*pipes, table, interaction, log, clock);
    {
      const SignalWatcher::Scope watched(signals, programmer);
      try {
        outcome.exitCode = runCommand(options, programmer) ? exit_code::Ok : exit_code::OperationFailed;
      } catch (const ProgramEnd& end) {
        outcome.exitCode = end.exitCode();
      }
    }
    outcome.chip = programmer.currentChip().Size > 0 ? programmer.currentChip().Name : "";
    outcome.sum = programmer.lastChecksum();
  } catch (const EmulationError& error) {
    std::fprintf(err.file(), "brennik-cli: %s\n", error.what());
    outcome.exitCode = exit_code::Usage;
  } catch (const ProgramEnd& end) {
    outcome.exitCode = end.exitCode();
  } catch (const std::exception& error) {
    std::fprintf(err.file(), "brennik-cli: %s\n", error.what());
    outcome.exitCode = exit_code::Fatal;
  }
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int RunOnAllProgrammers(const Options& options, ChipTable& table, SignalWatcher& signals, std::FILE* out,
                        std::FILE* err) {
  const auto programmers = FindProgrammers(options);
  if (programmers.empty()) {
    std::fprintf(err, "%s\n%s\n", "Не удалось получить доступ к устройству!", FatalClosing);
    return exit_code::Fatal;
  }
  SharedChipTable shared(table);
  SharedOutput output{SharedLines(out), SharedLines(err)};
  std::vector<ProgrammerOutcome> outcomes(programmers.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t k = 0; k < programmers.size(); ++k) {
      threads.emplace_back([&, k] { runOne(options, programmers[k].name, shared, signals, output, outcomes[k]); });
    }
  }
  const std::string summary = SummaryTable(outcomes);
  std::fputs("\n", out);
  std::fputs(summary.c_str(), out);
  std::fflush(out);
  return OverallExitCode(outcomes);
}

}  // namespace brennik::cli
