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
#include "brennik/core/image_format.h"
#include "brennik/core/interaction.h"
#include "brennik/core/localized.h"
#include "brennik/core/operation_log.h"
#include "brennik/core/operation_report.h"
#include "brennik/core/pipes.h"
#include "brennik/core/stop_token.h"
#include "brennik/core/user_files.h"

namespace brennik {

// The line that closes a stopped operation, before its usual "--- " line.
inline constexpr Text OperationStoppedLine = Text("  Операция остановлена пользователем.");

class Programmer {
 public:
  // `files` makes a read's output file.
  Programmer(Pipes& pipes, ChipTable& table, Interaction& interaction, OperationLog& log, Clock& clock,
             NewFiles& files);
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
  //
  // `stop` is passed to every wait of the operation. Once it is raised the
  // operation unwinds: the pending transfer is cancelled, what the programmer
  // still owes is taken off, a read's unfinished file is dropped, and the log
  // gets OperationStoppedLine before the closing line. The operation then
  // counts as failed. Without `stop`, nothing stops it.
  bool identify(const StopToken& stop);  // "Определить чип"
  bool read(bool doNotSave, const StopToken& stop);   // "Читать"; doNotSave = "Не сохранять в файл" ticked
  bool erase(const StopToken& stop);     // "Стереть"
  bool write(bool doNotErase, const StopToken& stop);  // "Записать"; doNotErase = "Не стирать" ticked
  bool verify(const StopToken& stop);    // compare the chip with a file; the chip is not written
  bool identify() { return identify(StopToken{}); }
  bool read(bool doNotSave) { return read(doNotSave, StopToken{}); }
  bool erase() { return erase(StopToken{}); }
  bool write(bool doNotErase) { return write(doNotErase, StopToken{}); }
  bool verify() { return verify(StopToken{}); }

  // A table Code that identification uses instead of the codes the chip
  // answers (a chip with no usable ID); nullopt for the lookup. Set it
  // between operations only.
  void setChipByHand(std::optional<std::string> code);
  // How write, verify and read take and give image files: a format named by
  // the user (else by extension and content) and a HEX or S-record line's
  // data bytes. Set it between operations only.
  void setImageFiles(const ImageFileOptions& options);
  // What the last operation found: its chip, checksums and mismatches. Read
  // it between operations only.
  const OperationReport& lastReport() const;
  // The bytes the last operation read, and the file it compared them with;
  // read on the caller's thread once the operation has finished.
  const ChipImage& lastImage() const;
  // Whether operations keep those bytes (on by default). A front end with
  // no view of them turns it off and saves a copy of every chip it reads.
  void keepImages(bool keep);
  // "Проверять чистоту" ticked: a write that does not erase first checks
  // the chip blank before it programs, and stops at a byte that is not FFh.
  // Set it between operations only.
  void checkBlankBeforeWrite(bool check);

  bool busy() const { return busy_.load(); }
  // Whether the last operation reached its goal (for exit codes of the CLI).
  bool lastOperationSucceeded() const { return lastSucceeded_.load(); }
  // The chip found by the last identification (Size 0 when none).
  const Chip& currentChip() const;
  // The code the last identification tried first, when it found no record
  // for the chip ("Чип не определен!"); nullopt otherwise.
  std::optional<std::string> unknownChipCode() const;

 private:
  struct State;
  // Runs one operation under the busy guard and logs its closing line;
  // false when another operation is running.
  template <typename Operation>
  bool guarded(const StopToken& stop, const char* name, Text closingLine, Operation&& operation);

  OperationLog& log_;
  std::unique_ptr<State> state_;
  std::atomic<bool> busy_{false};
  std::atomic<bool> lastSucceeded_{false};
  bool leftOpenChecked_ = false;  // guarded by busy_
};

}  // namespace brennik
