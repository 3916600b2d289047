#pragma once
// One programmer session: the protocol buffers, the current chip, the wait
// factor and the busy guard, with the four operations the front ends run.
// A front end makes one Programmer per run; tests make a fresh one each.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "brennik/core/chip.h"
#include "brennik/core/chip_table.h"
#include "brennik/core/clock.h"
#include "brennik/core/interaction.h"
#include "brennik/core/operation_log.h"
#include "brennik/core/operation_report.h"
#include "brennik/core/pipes.h"

namespace brennik {

class Programmer {
 public:
  Programmer(Pipes& pipes, ChipTable& table, Interaction& interaction, OperationLog& log, Clock& clock);
  ~Programmer();
  Programmer(const Programmer&) = delete;
  Programmer& operator=(const Programmer&) = delete;

  // The four button operations, each with its busy guard and its bracketing
  // log lines. Each returns false at once, writing nothing, when another
  // operation is running (the second-press no-op); true once it has run,
  // whatever the operation's own outcome (see lastOperationSucceeded()).
  // May throw ProgramEnd (fatal error, "Завершить", a failed file block).
  // Safe to call from a worker thread; the Interaction and OperationLog are
  // called on that same thread.
  bool identify();                       // "Определить чип"
  bool read(bool doNotSave);             // "Читать"; doNotSave = "Не сохранять в файл" ticked
  bool erase();                          // "Стереть"
  bool write(bool doNotErase);           // "Записать"; doNotErase = "Не стирать" ticked
  bool verify();                         // compare the chip with a file; the chip is not written

  // A table Code that identification uses instead of the codes the chip
  // answers (a chip with no usable ID); nullopt for the lookup. Set it
  // between operations only.
  void setChipByHand(std::optional<std::string> code);
  // What the last operation found: its chip, checksums and mismatches. Read
  // it between operations only.
  const OperationReport& lastReport() const;

  bool busy() const { return busy_.load(); }
  // Whether the last operation reached its goal (for exit codes of the CLI).
  bool lastOperationSucceeded() const { return lastSucceeded_.load(); }
  // The chip found by the last identification (Size 0 when none).
  const Chip& currentChip() const;
  // The code the last identification tried first, when it found no record
  // for the chip ("Чип не определен!"); nullopt otherwise.
  std::optional<std::string> unknownChipCode() const;

  // The new file a read is writing right now (none before its creation and
  // once it is complete). Safe to call from any thread.
  std::optional<std::string> outputInProgress() const;
  // For a run that is being cut short from another thread: removes that file
  // and returns its name. A complete file or one we did not create is kept.
  std::optional<std::string> discardOutputInProgress();

 private:
  struct State;
  // Runs one operation under the busy guard and logs its closing line;
  // false when another operation is running.
  template <typename Operation>
  bool guarded(const char* name, const char* closingLine, Operation&& operation);

  OperationLog& log_;
  std::unique_ptr<State> state_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> lastSucceeded_{false};
};

}  // namespace brennik
