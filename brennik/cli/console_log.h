#pragma once
// Log lines on standard output; on a terminal, a progress bar with the rate
// and the time left on standard error.
#include "brennik/cli/console_output.h"
#include "brennik/core/clock.h"
#include "brennik/core/operation_log.h"

namespace brennik::cli {

class ConsoleLog final : public OperationLog {
 public:
  ConsoleLog(ConsoleOutput& lines, ConsoleOutput& bar, bool showBar, Clock& clock)
      : lines_(lines), bar_(bar), showBar_(showBar), clock_(clock) {}
  ~ConsoleLog() override { clearBar(); }
  ConsoleLog(const ConsoleLog&) = delete;
  ConsoleLog& operator=(const ConsoleLog&) = delete;

  void append(std::string_view line) override;
  void progress(std::string_view step, std::uint64_t done, std::uint64_t total) override;

 private:
  void clearBar();

  ConsoleOutput& lines_;
  ConsoleOutput& bar_;
  bool showBar_;
  Clock& clock_;
  bool barShown_ = false;
  Millis stepStart_{0};
};

}  // namespace brennik::cli
