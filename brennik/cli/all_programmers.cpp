/*
 * Runs one programmer operation on every programmer found, each on its own thread, and then prints
 * one summary of all the outcomes. RunOnAllProgrammers starts one runOne per programmer and shares
 * a chip table, locked output streams and a single StopToken between them. Each runOne builds its
 * own Programmer, clock, dialogs and log, and fills only its own ProgrammerOutcome slot. When
 * every thread has joined, the outcomes become a JSON summary or a table, unless a signal ended
 * the run.
 */
#include "brennik/cli/all_programmers.h"

#include "brennik/cli/console_output.h"
#include "brennik/cli/emulator_words.h"
#include "brennik/core/stop_token.h"
#include "brennik/platform/files/complete_new_files.h"

#include <chrono>
#include <cstring>
#include <optional>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "brennik/cli/console_interaction.h"
#include "brennik/cli/console_log.h"
#include "brennik/cli/failure_reason.h"
#include "brennik/cli/image_file_check.h"
#include "brennik/cli/json_documents.h"
#include "brennik/cli/explained_chip_table.h"
#include "brennik/cli/own_lines.h"
#include "brennik/core/localized.h"
#include "brennik/platform/messages/system_error_text.h"
#include "emulators/programmer/emulated_programmer.h"
#include "brennik/cli/prefixed_lines.h"
#include "brennik/cli/programmer_choice.h"
#include "brennik/cli/run_summary.h"
#include "brennik/cli/shared_chip_table.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/fatal_error.h"
#include "brennik/core/program_end.h"
#include "brennik/core/programmer.h"
#include "brennik/core/report_json.h"
#include "common/complete_file.h"
#include "emulators/programmer/manual_clock.h"

namespace brennik::cli {
namespace {

std::string replaceAll(std::string text, const std::string& what, const std::string& with) {
  // The search resumes after the inserted text, so a replacement is never rescanned: "a-a" with
  // "a"→"ba" finds 0, then 3, giving "ba-ba".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The name labels the summary and the report; Chips gives "", since it is never run here.
const char* operationName(Command command) {
  switch (command) {
    case Command::Identify: return "identify";
    case Command::Read: return "read";
    case Command::Erase: return "erase";
    case Command::Write: return "write";
    case Command::Verify: return "verify";
    case Command::Chips: break;  // the table, not a programmer: never run on all
  }
  return "";
}

// Returns the programmer's own success flag after the call; Chips returns false without touching
// the programmer.
bool runCommand(const Options& options, Programmer& programmer, const StopToken& stop) {
  switch (options.command) {
    case Command::Identify: programmer.identify(stop); break;
    case Command::Read: programmer.read(options.file.empty(), stop); break;
    case Command::Erase: programmer.erase(stop); break;
    case Command::Write: programmer.write(options.noErase, stop); break;
    case Command::Verify: programmer.verify(stop); break;
    case Command::Chips: return false;  // the table, not a programmer: never run on all
  }
  return programmer.lastOperationSucceeded();
}

// One programmer's view of the table all share, so that its run can say why
// the table failed it, as a single run would.
class TableOfOne final : public ChipTable {
 public:
  explicit TableOfOne(ChipTable& shared) : shared_(shared) {}
  // Every cursor comes from the shared table, so all programmers read the same records.
  std::unique_ptr<ChipTableCursor> open() override { return shared_.open(); }

 private:
  ChipTable& shared_;
};

// Line sinks shared by every thread's PrefixedStream.
struct SharedOutput {
  SharedLines out;
  SharedLines err;
  bool logOnErr = false;  // --json: standard output holds the summary alone
};

// One programmer's whole run, as a single brennik-cli run on it would go.
void runOne(const Options& options, const std::string& name, ChipTable& shared, const std::string& tablePath,
            StopToken& stop, const SignalWatcher& signals, SharedOutput& output, ProgrammerOutcome& outcome) {
  ExplainedChipTable table(std::make_unique<TableOfOne>(shared), tablePath);
  const auto begin = std::chrono::steady_clock::now();
  outcome.name = name;
  // With --json, a programmer's ordinary lines also go to the error stream, so standard output
  // carries only the final summary.
  PrefixedStream out(output.logOnErr ? output.err : output.out, name);
  PrefixedStream err(output.err, name);
  SteadyClock steady;
  programmer_emu::ManualClock simulated;  // each its own: simulated time is per programmer
  // The instant emulation runs on simulated time; otherwise on the steady clock.
  Clock& clock = options.emulateInstant ? static_cast<Clock&>(simulated) : steady;
  // Only a read puts the programmer's name into the file path, so each programmer reads into its
  // own file; other commands use the one given file for all.
  const std::string file =
      options.command == Command::Read ? replaceAll(options.file, DevicePlaceholder, name) : options.file;
  // Output that cannot be written stops every programmer's operation.
  ConsoleOutput outLines(out.file());
  ConsoleOutput errLines(err.file());
  // The stop is shared, so one failed write cancels every thread's operation, not just this one.
  outLines.onFailure([&stop] { stop.raise(); });
  errLines.onFailure([&stop] { stop.raise(); });
  ConsoleInteraction interaction(file, options.waitLimit, errLines);
  ConsoleLog shown(outLines, errLines, false, steady);
  // Reads the lines as they pass, for the reason in the summary.
  FailureReason log(shown);
  // Error-box text is kept so that the failure reason can quote it.
  interaction.onErrorBox([&log](std::string_view text) { log.noteBox(text); });
  // Holds the operation name from the start, so a report written after opening failed still names
  // the operation.
  OperationReport report{operationName(options.command), {}, {}, {}};
  // Opened first, as for a single run: a report that cannot be written is
  // refused before the chip is touched.
  const std::string reportPath = replaceAll(options.report, DevicePlaceholder, name);
  std::optional<chiptools::CompleteFile> reportFile;
  try {
    // An empty report path means no report; Replace lets a new report take the place of an older
    // one.
    if (!reportPath.empty()) reportFile = chiptools::CompleteFile::open(reportPath, chiptools::CompleteFile::Mode::Replace);
  } catch (const chiptools::CompleteFileError& error) {
    outcome.reason =
        fill(localized("не удалось записать отчёт «%1»: %2"), {reportPath, messages::SystemErrorText(error.error())});
    std::fputs(OwnLine(outcome.reason).c_str(), err.file());
    outcome.exitCode = exit_code::Usage;
    return;
  }
  try {
    // Opening can throw ProgramEnd or EmulationError; the outer handlers turn these into this
    // programmer's outcome without touching the others.
    const auto pipes = OpenChosenProgrammer(options, name, table, clock, interaction, err.file());
    files::CompleteNewFiles files;
    Programmer programmer(*pipes, table, interaction, log, clock, files);
    programmer.keepImages(false);  // nothing here shows the bytes
    if (!options.chip.empty()) programmer.setChipByHand(options.chip);
    programmer.setImageFiles(options.imageFiles);
    programmer.checkBlankBeforeWrite(options.checkBlank);
    try {
      outcome.exitCode = runCommand(options, programmer, stop) ? exit_code::Ok : exit_code::OperationFailed;
      if (outcome.exitCode != exit_code::Ok) {
        // The reason can name the file whose write failed last.
        outcome.reason = log.operationFailed(table, files.lastFailure().path, files.lastFailure().error);
      }
      // When the log saw a size mismatch and the image file's size can be read, the reason becomes
      // a line with both sizes and the chosen chip's.
      if (outcome.exitCode != exit_code::Ok && log.fileSizeMismatch()) {
        const auto checked = CheckImageFile(options.file);
        if (const auto* size = std::get_if<std::uint64_t>(&checked)) {
          const Chip& chip = programmer.currentChip();
          outcome.reason = SizeMismatchLine(options.file, *size, chip.Name, chip.Size);
        }
      }
    } catch (const ProgramEnd& end) {
      outcome.exitCode = end.exitCode();
      outcome.reason = FailureReason::runEnded(end, table, files.lastFailure().path, files.lastFailure().error);
    }
    // Failed output overrides any earlier result, since the lines of this run may be lost.
    if (outLines.failed() || errLines.failed()) {
      outcome.exitCode = exit_code::OutputFailed;
      outcome.reason = localized("не удалось вывести текст на стандартный вывод или в поток ошибок");
    }
    // Only emulated pipes keep an image to save; a failed save turns a success into FileError but
    // does not overwrite an earlier failure's reason.
    if (auto* emulated = dynamic_cast<programmer_emu::EmulatedProgrammer*>(pipes.get())) {
      if (const auto problem = emulated->saveKeptImage()) {
        std::fprintf(err.file(), "brennik-cli: %s\n", problem->c_str());
        if (outcome.exitCode == exit_code::Ok) {
          outcome.exitCode = exit_code::FileError;
          outcome.reason = *problem;
        }
      }
    }
    // Taken even after a failure or ProgramEnd; when opening threw, report keeps only the
    // operation name.
    report = programmer.lastReport();
    for (const std::string& line : ReportLines(report)) std::fprintf(err.file(), "%s\n", line.c_str());
    if (report.chip) outcome.chip = report.chip->name;
    if (report.checksums) outcome.sum = report.checksums->sum16();
  } catch (const programmer_emu::EmulationError& error) {
    outcome.reason = EmulationErrorText(error);
    std::fputs(OwnLine(outcome.reason).c_str(), err.file());
    outcome.exitCode = exit_code::Usage;
  } catch (const ProgramEnd& end) {
    // The programmer could not be opened: why, as a single run says it, in the summary.
    outcome.exitCode = end.exitCode();
    outcome.reason = FailureReason::runEnded(end, table, {}, 0);
  } catch (const std::exception& error) {
    std::fputs(OwnLine(error.what()).c_str(), err.file());
    outcome.exitCode = exit_code::Fatal;
    outcome.reason = error.what();
  }
  // Measured for every ending, failures included.
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // A run cut short by a signal reports nothing: an earlier report stays whole.
  if (!reportFile || signals.signal() != 0) return;
  // Ok maps to Ok and OperationFailed to Failed; every other exit code (usage, file, output,
  // fatal) counts as Ended.
  const RunResult result = outcome.exitCode == exit_code::Ok               ? RunResult::Ok
                           : outcome.exitCode == exit_code::OperationFailed ? RunResult::Failed
                                                                            : RunResult::Ended;
  try {
    // A refused write is raised as a CompleteFileError, so write and commit failures share one
    // handler below.
    if (!reportFile->write(RunJson(ReportJson(report, {result, outcome.exitCode, outcome.seconds}), outcome.reason))) {
      throw chiptools::CompleteFileError("write", reportFile->lastError());
    }
    reportFile->commit();
    // A nonzero count means other hard links to the report path still lead to the old file.
    if (const unsigned long others = reportFile->splitLinks(); others != 0) {
      std::fputs(OwnLine(SplitLinksText(reportFile->path(), others)).c_str(), err.file());
    }
  } catch (const chiptools::CompleteFileError& error) {
    const std::string why =
        fill(localized("отчёт «%1» не записан: %2"), {reportPath, messages::SystemErrorText(error.error())});
    std::fputs(OwnLine(why).c_str(), err.file());
    // A report that could not be saved turns only a success into FileError; an earlier failure
    // keeps its own code and reason.
    if (outcome.exitCode == exit_code::Ok) {
      outcome.exitCode = exit_code::FileError;
      outcome.reason = why;
    }
  }
}

}  // namespace

// With no programmer found, nothing is started; with --json an empty summary still goes out with
// the not-on-bus reason.
int RunOnAllProgrammers(const Options& options, ChipTable& table, const std::string& tablePath,
                        SignalWatcher& signals, std::FILE* out, std::FILE* err) {
  const auto programmers = FindProgrammers(options);
  if (programmers.empty()) {
    const int code = NoProgrammerFound(err);
    if (options.json) {
      std::fputs(SummaryJson(operationName(options.command), {}, code,
                             FailureReason::unavailable(Unavailable::NotOnBus)).c_str(), out);
    }
    return code;
  }
  // SharedChipTable sits over the caller's table so the threads can open cursors on it side by
  // side.
  SharedChipTable shared(table);
  SharedOutput output{SharedLines(out), SharedLines(err), options.json};
  // Sized before any thread starts, so each thread writes only its own slot and the vector never
  // reallocates under them.
  std::vector<ProgrammerOutcome> outcomes(programmers.size());
  // One stop for every programmer's operation: a signal stops them all.
  StopToken stop;
  {
    // The handler lives until the block ends; the threads are declared after it and so are joined
    // first, and a signal during any run still raises the stop.
    const SignalWatcher::Scope watched(signals, [&stop](int) { stop.raise(); });
    // Each jthread joins when the vector is destroyed at the block's end, so every outcome is
    // complete after it.
    std::vector<std::jthread> threads;
    for (std::size_t k = 0; k < programmers.size(); ++k) {
      threads.emplace_back(
          [&, k] { runOne(options, programmers[k].name, shared, tablePath, stop, signals, output, outcomes[k]); });
    }
  }
  // Checked only after every thread has ended, so the interrupted summary holds each programmer's
  // final outcome.
  if (signals.signal() != 0) {
    // Each programmer's operation has stopped: what each did, and why the run ended.
    std::fputs(OwnLine(Interrupted.str()).c_str(), err);
    if (options.json) {
      std::fputs(SummaryJson(operationName(options.command), outcomes, signals.exitCode(), Interrupted.str()).c_str(),
                 out);
      std::fflush(out);
    }
    return signals.exitCode();
  }
  // One code for the whole run, combined from the outcomes in list order.
  const int code = OverallExitCode(outcomes);
  if (options.json) {
    std::fputs(SummaryJson(operationName(options.command), outcomes, code, "").c_str(), out);
  } else {
    // A blank line sets the table apart from the prefixed lines above it.
    std::fputs("\n", out);
    std::fputs(SummaryTable(outcomes).c_str(), out);
  }
  std::fflush(out);
  return code;
}

}  // namespace brennik::cli
