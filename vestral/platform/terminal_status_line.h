#pragma once
// The progress line on a terminal (standard error). When standard output
// goes to the same terminal, the console takes the line away before its
// text and puts it back behind it, so that the output reads as without it:
// never over text the output has on its line (after a bare CR the line
// still holds it), and at most once per interval while output streams (a
// line put back after every echoed character would cost more than the
// transfer).
#include <string>
#include <string_view>

#include "vestral/core/clock.h"
#include "vestral/core/progress.h"

namespace vestral {

class TerminalStatusLine final : public StatusLine {
 public:
  // `fd` is the terminal the line is drawn on; `outputFd` is where the
  // console writes (the same terminal or not).
  static constexpr Millis DefaultInterval{250};
  // The clock outlives the line.
  TerminalStatusLine(Clock& clock, int fd = 2, int outputFd = 1, Millis interval = DefaultInterval);
  ~TerminalStatusLine() override;
  TerminalStatusLine(const TerminalStatusLine&) = delete;
  TerminalStatusLine& operator=(const TerminalStatusLine&) = delete;

  void show(std::string_view text) override;
  void clear() override;

  // The console's side: before and after each text it writes to its output.
  void beforeOutput();
  void afterOutput(std::string_view text);
  // Text for `fd` itself (a warning line): written with the line out of the way.
  void writeAbove(std::string_view text);

  bool sharesTerminalWithOutput() const { return shared_; }

 private:
  void draw();
  void erase();
  void put(std::string_view bytes);
  void follow(std::string_view text);
  unsigned readWidth() const;

  enum class Escape { None, Started, Sequence };

  Clock& clock_;
  Millis interval_;
  Millis lastDrawn_{0};
  bool everDrawn_ = false;
  int fd_;
  bool shared_ = false;
  unsigned width_ = 80;
  std::string text_;      // what is shown while a step runs; empty: nothing
  bool drawn_ = false;    // the text is on the screen now
  bool drawnInline_ = false;  // drawn behind output that left its line open
  unsigned column_ = 0;   // where the output left the cursor (shared terminal)
  unsigned lineEnd_ = 0;  // how far the output's text reaches on that line
  Escape escape_ = Escape::None;  // inside an escape sequence of the output
  bool broken_ = false;   // the terminal refused a write: draw no more
};

}  // namespace vestral
