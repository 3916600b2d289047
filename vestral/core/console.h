#pragma once
// Console output and input as the run uses them. The terminal console uses
// escape sequences for colour; tests capture the text.
#include <optional>
#include <string>
#include <string_view>

#include "vestral/core/stop_signal.h"

namespace vestral {

class Console {
 public:
  virtual ~Console() = default;
  virtual void write(std::string_view text) = 0;
  virtual void flush() = 0;
  // One input line without its line end; nullopt at end of input.
  virtual std::optional<std::string> readLine() = 0;
  // The same, but a raised stop signal (already raised, or raised while it
  // waits) ends it with nullopt.
  virtual std::optional<std::string> readLineUnlessStopped(const StopSignal& stop) {
    if (stop.raised()) return std::nullopt;
    return readLine();
  }
  // The same as readLine, but a run that is ending (StopSignal::ending,
  // already or while it waits) ends it with nullopt. A Ctrl-C does not.
  virtual std::optional<std::string> readLineUnlessEnding(const StopSignal& stop) {
    if (stop.ending()) return std::nullopt;
    return readLine();
  }
  // True once some output could not be written (a full disk, a closed
  // pipe): the run then ends with a failure, whatever else went well.
  virtual bool outputFailed() const { return false; }
  // Colour attribute as the -t option gives it (low nibble foreground,
  // high nibble background, console colour numbering).
  virtual void setColour(unsigned attribute) = 0;
  virtual void restoreColour() = 0;
  // One line beside the run's output (a warning, a hint), on standard
  // error, never among the texts of standard output. Without a line end.
  virtual void warn(std::string_view line) { (void)line; }
};

}  // namespace vestral
