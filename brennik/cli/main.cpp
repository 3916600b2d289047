// brennik-cli: the Brennik operations from the command line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "brennik/cli/all_programmers.h"
#include "brennik/cli/cli_options.h"
#include "chiptools/version.h"
#include "brennik/cli/console_interaction.h"
#include "brennik/cli/console_log.h"
#include "brennik/cli/console_output.h"
#include "brennik/cli/emulator_words.h"
#include "emulators/programmer/emulated_programmer.h"
#include "brennik/cli/programmer_choice.h"
#include "brennik/platform/data_files/chip_table_location.h"
#include "brennik/platform/messages/message_language.h"
#include "brennik/platform/files/complete_new_files.h"
#include "brennik/cli/explained_chip_table.h"
#include "brennik/cli/failure_reason.h"
#include "brennik/cli/image_file_check.h"
#include "brennik/cli/json_documents.h"
#include "brennik/cli/chips_json.h"
#include "brennik/cli/held_output.h"
#include "brennik/cli/own_lines.h"
#include "brennik/core/localized.h"
#include "brennik/platform/messages/system_error_text.h"
#include "brennik/platform/signals/signal_watcher.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/fatal_error.h"
#include "brennik/core/program_end.h"
#include "brennik/core/programmer.h"
#include "brennik/core/report_json.h"
#include "brennik/core/stop_token.h"
#include "common/complete_file.h"
#include "brennik/platform/transcript/recording_pipes.h"
#include "common/transcript_file.h"
#include "emulators/programmer/manual_clock.h"
#include "emulators/programmer/replay_pipes.h"
#include "brennik/platform/chip_table/paradox_chip_table.h"
#include "brennik/platform/chip_table/table_target.h"

namespace {

using namespace brennik;

// The table found at run time; says which one on standard error unless the
// user named it.
chip_table::TableTarget chipTableTarget(const cli::Options& options) {
  const auto chips = options.chips.empty() ? std::nullopt : std::optional<std::string>(options.chips);
  const auto places = data_files::CurrentPlaces();
  const auto location = data_files::FindChipTable(chips, places);
  if (location.source != data_files::TableSource::Option) {
    std::fputs(cli::OwnLine(data_files::DescribeInLine(location)).c_str(), stderr);
  }
  return chip_table::tableTarget(location, places);
}

std::string chipTablePath(const cli::Options& options) { return chipTableTarget(options).path; }

std::unique_ptr<ChipTable> openChipTable(const std::string& path) {
  return std::make_unique<chip_table::ParadoxChipTable>(path);
}

const char* operationName(cli::Command command) {
  switch (command) {
    case cli::Command::Identify: return "identify";
    case cli::Command::Read: return "read";
    case cli::Command::Erase: return "erase";
    case cli::Command::Write: return "write";
    case cli::Command::Verify: return "verify";
    case cli::Command::Chips: return "chips";
  }
  return "";
}

RunResult resultOf(int exitCode) {
  if (exitCode == exit_code::Ok) return RunResult::Ok;
  return exitCode == exit_code::OperationFailed ? RunResult::Failed : RunResult::Ended;
}

void say(const std::string& line) { std::fputs(cli::OwnLine(line).c_str(), stderr); }

// Runs the operation; `report` takes what it found, `reason` the closing
// line of a run that did not succeed, `pipes` the programmer it opened.
int runOperation(const cli::Options& options, const StopToken& stop, Clock& clock, Interaction& interaction,
                 cli::FailureReason& log, OperationReport& report, std::string& reason,
                 std::unique_ptr<Pipes>& pipes) {
  const auto say = [&reason](const std::string& line) {
    reason = line;
    ::say(line);
  };
  std::uint64_t imageSize = 0;
  if (options.command == cli::Command::Write || options.command == cli::Command::Verify) {
    const auto checked = cli::CheckImageFile(options.file);
    if (const auto* problem = std::get_if<std::string>(&checked)) {
      say(*problem);
      return exit_code::OperationFailed;
    }
    imageSize = std::get<std::uint64_t>(checked);
  }
  const std::string tablePath = chipTablePath(options);
  cli::ExplainedChipTable table(openChipTable(tablePath), tablePath);
  // Declared before the programmer, so they outlive it.
  std::unique_ptr<chiptools::TranscriptFile> transcript;
  std::unique_ptr<Pipes> recording;
  std::unique_ptr<Programmer> programmer;
  files::CompleteNewFiles files;
  try {
    if (!options.emulateReplay.empty()) {
      try {
        pipes = std::make_unique<programmer_emu::ReplayPipes>(
            programmer_emu::LoadTranscript(options.emulateReplay), clock, options.emulateInstant,
            [](const std::string& why) { ::say(why); });
      } catch (const programmer_emu::ReplayError& error) {
        say(error.what());
        return exit_code::Usage;
      }
    } else {
      try {
        pipes = cli::OpenChosenProgrammer(options, options.device, table, clock, interaction, stderr);
      } catch (const programmer_emu::EmulationError& error) {
        say(cli::EmulationErrorText(error));
        return exit_code::Usage;
      }
    }
    // The transcript sits between the operations and whichever pipes they drive.
    if (!options.transcript.empty()) {
      try {
        transcript = std::make_unique<chiptools::TranscriptFile>(options.transcript);
      } catch (const std::runtime_error& error) {
        say(error.what());
        return exit_code::Usage;
      }
      recording = std::make_unique<transcript::RecordingPipes>(*pipes, *transcript);
    }
    // Stopped while starting up: no operation to run.
    if (stop.raised()) return exit_code::OperationFailed;
    programmer =
        std::make_unique<Programmer>(recording ? *recording : *pipes, table, interaction, log, clock, files);
    programmer->keepImages(false);  // nothing here shows the bytes
    if (!options.chip.empty()) programmer->setChipByHand(options.chip);
    programmer->setImageFiles(options.imageFiles);
    programmer->checkBlankBeforeWrite(options.checkBlank);
    switch (options.command) {
      case cli::Command::Identify: programmer->identify(stop); break;
      case cli::Command::Read: programmer->read(options.file.empty(), stop); break;
      case cli::Command::Erase: programmer->erase(stop); break;
      case cli::Command::Write: programmer->write(options.noErase, stop); break;
      case cli::Command::Verify: programmer->verify(stop); break;
      case cli::Command::Chips: break;  // run by run() before any programmer is opened
    }
    report = programmer->lastReport();
    for (const std::string& line : ReportLines(report)) std::fprintf(stderr, "%s\n", line.c_str());
    if (programmer->lastOperationSucceeded()) return exit_code::Ok;
    // Stopped (a signal, output that cannot be written): the line that says
    // why comes once the run has unwound.
    if (stop.raised()) return exit_code::OperationFailed;
    if (log.fileSizeMismatch() && !table.wasEmpty()) {
      const Chip& chip = programmer->currentChip();
      say(cli::SizeMismatchLine(options.file, imageSize, chip.Name, chip.Size));
    } else {
      const auto notMade = files.lastFailure();
      say(log.operationFailed(table, notMade.path, notMade.error));
    }
    return exit_code::OperationFailed;
  } catch (const ProgramEnd& end) {
    if (programmer) report = programmer->lastReport();
    const auto written = files.lastFailure();
    say(cli::FailureReason::runEnded(end, table, written.path, written.error));
    return end.exitCode();
  }
}

// The JSON document of a list (chips list, --list) ended before it was
// written: no entries, the exit code and why.
using EndedDocument = std::string (*)(int exitCode, const std::string& reason);
std::string chipsEnded(int exitCode, const std::string& reason) { return cli::ChipRecordsJson({}, exitCode, reason); }
std::string programmersEnded(int exitCode, const std::string& reason) {
  return cli::ProgrammerListJson({}, exitCode, reason);
}

// For the commands that drive no programmer (chips, --list): nothing to stop
// or unwind, so a signal ends the run at once with 128 + the signal, only
// never inside a step that puts a file in place (`saving`): that one ends
// first, and the table is the old or the new one, never torn. With --json
// (`ended` given) the document comes whole after the command, or, after a
// signal, the list's document that says so.
template <typename Command>
int endedAtOnceBySignal(SignalWatcher& signals, EndedDocument ended, Command command) {
  std::mutex saving;
  bool shown = false;  // under `saving`
  const std::string reason = cli::Interrupted.str();
  const SignalWatcher::Scope watched(signals, [&](int) {
    const std::lock_guard held(saving);
    const std::string line = cli::OwnLine(reason);
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
    if (ended != nullptr && !shown) {
      const std::string document = ended(signals.exitCode(), reason);
      [[maybe_unused]] const auto out = ::write(STDOUT_FILENO, document.data(), document.size());
    }
    ::_exit(signals.exitCode());
  });
  if (ended == nullptr) return command(&saving, stdout);
  cli::HeldOutput held;
  const int code = command(&saving, held.file());
  const std::lock_guard done(saving);
  const std::string document = held.text();
  const bool written = std::fwrite(document.data(), 1, document.size(), stdout) == document.size() &&
                       std::fflush(stdout) == 0;
  shown = true;
  return !written && code == exit_code::Ok ? exit_code::OutputFailed : code;
}

int run(const cli::Options& options, SignalWatcher& signals) {
  if (options.command == cli::Command::Chips) {
    cli::ChipsCommand chips = options.chipsCommand;
    chips.json = options.json;
    return endedAtOnceBySignal(signals, options.json ? &chipsEnded : nullptr,
                               [&options, &chips](std::mutex* saving, std::FILE* out) {
      return cli::RunChipsCommand(chips, chipTableTarget(options), out, stderr, saving);
    });
  }
  if (options.all) {
    if (options.command == cli::Command::Write || options.command == cli::Command::Verify) {
      const auto checked = cli::CheckImageFile(options.file);
      if (const auto* problem = std::get_if<std::string>(&checked)) {
        say(*problem);
        return exit_code::OperationFailed;
      }
    }
    const std::string tablePath = chipTablePath(options);
    return cli::RunOnAllProgrammers(options, *openChipTable(tablePath), tablePath, signals, stdout, stderr);
  }
  SteadyClock steady;
  programmer_emu::ManualClock simulated;
  Clock& clock = options.emulateInstant ? static_cast<Clock&>(simulated) : steady;
  const Millis started = steady.now();
  // Opened first: a report that cannot be written is refused before the chip is touched.
  std::optional<chiptools::CompleteFile> reportFile;
  if (!options.report.empty()) {
    try {
      reportFile = chiptools::CompleteFile::open(options.report, chiptools::CompleteFile::Mode::Replace);
    } catch (const chiptools::CompleteFileError& error) {
      say(fill(localized("не удалось записать отчёт «%1»: %2"),
               {options.report, messages::SystemErrorText(error.error())}));
      return exit_code::Usage;
    }
  }
  // A signal or output that cannot be written stops the operation; once it
  // has unwound (the programmer settled, a read's unfinished file gone) the
  // run ends with 128 + the signal, or 1 for the output.
  StopToken stop;
  cli::ConsoleOutput out(STDOUT_FILENO);
  cli::ConsoleOutput err(STDERR_FILENO);
  out.onFailure([&stop] { stop.raise(); });
  err.onFailure([&stop] { stop.raise(); });
  cli::ConsoleInteraction interaction(options.file, options.waitLimit, err);
  // --json: standard output holds the document alone; the log goes with the dialogs.
  cli::ConsoleLog console(options.json ? err : out, err, ::isatty(STDERR_FILENO) == 1, steady);
  cli::FailureReason log(console);
  interaction.onErrorBox([&log](std::string_view text) { log.noteBox(text); });
  OperationReport report{operationName(options.command), {}, {}, {}};
  int exitCode = 0;
  std::string reason;
  {
    const SignalWatcher::Scope watched(signals, [&stop](int) { stop.raise(); });
    std::unique_ptr<Pipes> pipes;
    exitCode = runOperation(options, stop, clock, interaction, log, report, reason, pipes);
    // The emulated chip kept between runs, whatever the run's end.
    if (auto* emulated = dynamic_cast<programmer_emu::EmulatedProgrammer*>(pipes.get())) {
      if (const auto problem = emulated->saveKeptImage()) {
        say(*problem);
        reason = *problem;
        if (exitCode == exit_code::Ok) exitCode = exit_code::FileError;
      }
    }
  }
  if (signals.signal() != 0) {
    reason = cli::Interrupted.str();
    err.write((::isatty(STDERR_FILENO) == 1 ? "\n" : "") + cli::OwnLine(reason));
    exitCode = signals.exitCode();
  } else if (out.failed() || err.failed()) {
    exitCode = exit_code::OutputFailed;
    reason = "standard output or error could not be written";
    if (!err.failed()) say(reason);
  }
  const double seconds = static_cast<double>((steady.now() - started).count()) / 1000.0;
  if (options.json && !out.failed()) {
    out.write(cli::RunJson(ReportJson(report, {resultOf(exitCode), exitCode, seconds}), reason));
    if (out.failed() && exitCode == exit_code::Ok) exitCode = exit_code::OutputFailed;
  }
  // A run cut short by a signal reports nothing: an earlier report stays
  // whole, and no half-run's report takes its place.
  if (!reportFile || signals.signal() != 0) return exitCode;
  try {
    if (!reportFile->write(cli::RunJson(ReportJson(report, {resultOf(exitCode), exitCode, seconds}), reason))) {
      throw chiptools::CompleteFileError("write", reportFile->lastError());
    }
    reportFile->commit();
    if (const unsigned long others = reportFile->splitLinks(); others != 0) {
      say(cli::SplitLinksText(reportFile->path(), others));
    }
  } catch (const chiptools::CompleteFileError& error) {
    say(fill(localized("отчёт «%1» не записан: %2"), {options.report, messages::SystemErrorText(error.error())}));
    return exitCode == exit_code::Ok ? exit_code::FileError : exitCode;
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  brennik::messages::useLanguageOfEnvironment(brennik::messages::catalogueFolder());
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(brennik::cli::UsageText, stdout);
    return brennik::exit_code::Ok;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::printf("brennik-cli %s\n", chiptools::Version);
    return brennik::exit_code::Ok;
  }
  const auto parsed = brennik::cli::ParseOptions(args);
  if (const auto* error = std::get_if<brennik::cli::UsageError>(&parsed)) {
    // The reason alone: the whole help would scroll it away.
    std::fprintf(stderr, "brennik-cli: %s\n%s\n", error->message.c_str(), brennik::localized("подробнее: brennik-cli --help"));
    return brennik::exit_code::Usage;
  }
  const auto& options = std::get<brennik::cli::Options>(parsed);
  try {
    brennik::SignalWatcher signals("brennik-cli");
    if (options.list) {
      return endedAtOnceBySignal(signals, options.json ? &programmersEnded : nullptr,
                                 [&options](std::mutex*, std::FILE* out) {
        return brennik::cli::PrintProgrammerList(options, out, stderr);
      });
    }
    return run(options, signals);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "brennik-cli: %s\n", error.what());
    return brennik::exit_code::Fatal;
  }
}
