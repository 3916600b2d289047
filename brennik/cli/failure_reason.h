#pragma once
// brennik-cli's own voice: one plain line, in the log's language, saying why
// a run did not succeed. The log lines stay as they are; this reads them as
// they pass (and the boxes the console answered) and names the reason behind
// the last one. A single run and each run of --all name it the same way.
#include <string>
#include <string_view>

#include "brennik/cli/explained_chip_table.h"
#include "brennik/core/operation_log.h"
#include "brennik/core/program_end.h"
#include "brennik/core/programmer_unavailable.h"

namespace brennik::cli {

class FailureReason final : public OperationLog {
 public:
  explicit FailureReason(OperationLog& shown) : shown_(shown) {}

  void append(std::string_view line) override;
  void progress(std::string_view step, std::uint64_t done, std::uint64_t total) override {
    shown_.progress(step, done, total);
  }
  // An error box the console showed (its text).
  void noteBox(std::string_view text);

  // Why the operation that ran reported a failure.
  std::string operationFailed() const;
  // The same, or that `table` held no record, or, when the file to save to
  // could not be made (`fileError`, an errno, 0 when none failed), its cause
  // and what to do about it.
  std::string operationFailed(const ExplainedChipTable& table, const std::string& filePath = {},
                              int fileError = 0) const;
  // Whether it ended because the file's size is not the chip's (the front
  // end knows both sizes and says them).
  bool fileSizeMismatch() const { return sizeMismatch_; }
  // Why the run ended early: `table` could not be used, or as below.
  static std::string runEnded(const ProgramEnd& end, const ExplainedChipTable& table, const std::string& filePath,
                              int fileError);
  // Why the run ended early (a fatal error, the wait limit, a file error).
  static std::string runEnded(const ProgramEnd& end);
  // The same, naming the cause when a new file could not be written
  // (`fileError`, an errno, 0 when none failed) and what to do about it.
  static std::string runEnded(const ProgramEnd& end, const std::string& filePath, int fileError);
  // Why the programmer could not be reached, and what to do.
  static std::string unavailable(Unavailable why);

 private:
  OperationLog& shown_;
  std::string reason_;
  std::string fileProblem_;  // why the file given was not taken
  bool onlyStartLine_ = false;
  bool sizeMismatch_ = false;
};

}  // namespace brennik::cli
