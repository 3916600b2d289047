/*
 * Each public operation runs through guarded(). It refuses to start while another is busy and
 * resets the report and success flag. Before the run's first command it finishes any write a
 * killed run left open. It then runs the operation with the given stop token current, turns a stop
 * or an ordinary error into log lines, and ends with the operation's closing line. The
 * ChipOperations held in State do the work; the accessors forward to it.
 */
#include "brennik/core/programmer.h"

#include <exception>
#include <string>
#include <utility>

#include "brennik/core/chip_operations.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/left_open_write.h"
#include "brennik/core/localized.h"
#include "brennik/core/log_texts.h"
#include "brennik/core/program_end.h"

namespace brennik {

struct Programmer::State {
  State(Pipes& pipes, ChipTable& table, Interaction& interaction, OperationLog& log, Clock& clock,
        NewFiles& files)
      : operations(pipes, table, interaction, log, clock, files) {}
  ChipOperations operations;
};

Programmer::Programmer(Pipes& pipes, ChipTable& table, Interaction& interaction, OperationLog& log, Clock& clock,
                       NewFiles& files)
    : log_(log), state_(std::make_unique<State>(pipes, table, interaction, log, clock, files)) {}

Programmer::~Programmer() = default;

const Chip& Programmer::currentChip() const { return state_->operations.currentChip(); }

const OperationReport& Programmer::lastReport() const { return state_->operations.report(); }

const ChipImage& Programmer::lastImage() const { return state_->operations.image(); }

void Programmer::keepImages(bool keep) { state_->operations.keepImages(keep); }

void Programmer::checkBlankBeforeWrite(bool check) { state_->operations.checkBlankBeforeWrite(check); }

void Programmer::setChipByHand(std::optional<std::string> code) { state_->operations.setChipByHand(std::move(code)); }

void Programmer::setImageFiles(const ImageFileOptions& options) { state_->operations.setImageFiles(options); }

std::optional<std::string> Programmer::unknownChipCode() const { return state_->operations.unknownChipCode(); }

// Busy is cleared on every way out, ProgramEnd included. A stop unwinds to
// here; any other error (a chip table without a field, say) ends just this
// operation with a log line.
template <typename Operation>
bool Programmer::guarded(const StopToken& stop, const char* name, Text closingLine, Operation&& operation) {
  bool expected = false;
  // A second operation while one runs returns false at once, without touching the report or the
  // success flag.
  if (!busy_.compare_exchange_strong(expected, true)) return false;
  struct Clear {
    std::atomic<bool>& busy;
    ~Clear() { busy.store(false); }
  } clear{busy_};
  // Reset before running, so a stop or an error leaves the result recorded as failure.
  lastSucceeded_.store(false);
  ChipOperations& operations = state_->operations;
  operations.startReport(name);
  {
    const CurrentStop::Scope current(operations.currentStop(), stop);
    try {
      // Before the run's first command: a write a killed run left open
      // would take it as data.
      if (!leftOpenChecked_) {
        // Set before the call, so a throw from it does not make the next operation try again.
        leftOpenChecked_ = true;
        FinishLeftOpenWrite(operations.transport(), log_);
      }
      lastSucceeded_.store(operation());
    } catch (const ProgramEnd& end) {
      // A user's file that cannot be written leaves the device sound: it
      // gets what it still owes taken, so it is ready for the next command.
      if (end.exitCode() == exit_code::FileError) operations.transport().settle();
      // ProgramEnd passes on after settling where needed; the Clear guard still releases busy, but
      // no closing line is logged.
      throw;
    } catch (const OperationStopped&) {
      // A stopped operation may leave the device owing part of a command, so it is settled before
      // the next one.
      operations.transport().settle();
      log_.append(OperationStoppedLine.str());
    } catch (const std::exception& error) {
      log_.append(fill(log_text::OperationError.str(), {error.what()}));
    }
  }
  log_.append(closingLine.str());
  // True means the operation ran, whatever its outcome; the outcome is in lastSucceeded_.
  return true;
}

bool Programmer::identify(const StopToken& stop) {
  return guarded(stop, "identify", Text("--- Окончание определения чипа."), [this] {
    log_.append("");
    log_.append(localized("+++ Начало определения чипа."));
    ChipOperations& operations = state_->operations;
    operations.transport().setWaitFactor(1);
    // A chip that is not identified ends the operation as failed, before its line is logged.
    if (!operations.IdentifyChip()) return false;
    log_.append(operations.chipLine(localized("  %1. Объем: %2 байт(а).")));
    return true;
  });
}

bool Programmer::read(bool doNotSave, const StopToken& stop) {
  return guarded(stop, "read", Text("--- Окончание чтения чипа."), [this, doNotSave] {
    log_.append("");
    log_.append(localized("+++ Начало чтения чипа."));
    return state_->operations.ChipRead(doNotSave);
  });
}

bool Programmer::erase(const StopToken& stop) {
  return guarded(stop, "erase", Text("--- Окончание стирания чипа."), [this] { return state_->operations.ChipErase(); });
}

bool Programmer::write(bool doNotErase, const StopToken& stop) {
  return guarded(stop, "write", Text("--- Окончание записи чипа."),
                 [this, doNotErase] { return state_->operations.ChipWrite(doNotErase); });
}

bool Programmer::verify(const StopToken& stop) {
  return guarded(stop, "verify", Text("--- Окончание проверки чипа."), [this] { return state_->operations.ChipVerify(); });
}

}  // namespace brennik
