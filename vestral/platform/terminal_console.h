#pragma once
// The console on a terminal: text to standard output as it is written, lines
// from standard input, colour by escape sequences when the output is a
// terminal. Escape sequences colour the text written after them only; text
// already on the screen keeps its colour.
#include <string>

#include "vestral/core/console.h"

namespace vestral {

class TerminalStatusLine;

// The escape sequence for a console attribute (low nibble foreground, high
// nibble background; 1 blue, 2 green, 4 red, 8 bright).
std::string escapeForAttribute(unsigned attribute);

class TerminalConsole final : public Console {
 public:
  explicit TerminalConsole(int outputFd = 1, int inputFd = 0, int errorFd = 2);
  // The progress line on standard error, which the output goes around;
  // it outlives the console's use. None: nothing to go around.
  void setStatusLine(TerminalStatusLine* line) { statusLine_ = line; }
  void write(std::string_view text) override;
  void flush() override {}  // nothing is held back
  // A signal (Ctrl-C) ends the read like the end of input does.
  std::optional<std::string> readLine() override;
  std::optional<std::string> readLineUnlessStopped(const StopSignal& stop) override;
  std::optional<std::string> readLineUnlessEnding(const StopSignal& stop) override;
  // A write that fails (other than for a moment: EAGAIN is waited out)
  // is told once on standard error, and every later write is dropped.
  bool outputFailed() const override { return outputError_ != 0; }
  void setColour(unsigned attribute) override;
  void restoreColour() override;
  void warn(std::string_view line) override;

 private:
  void writeError(std::string_view text);

  int outputFd_;
  int inputFd_;
  int errorFd_;
  TerminalStatusLine* statusLine_ = nullptr;
  bool colourShown_ = false;
  int outputError_ = 0;
};

}  // namespace vestral
