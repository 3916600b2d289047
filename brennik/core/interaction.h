#pragma once
// Everything an operation asks of the user. The window answers with dialogs,
// the command line from its arguments, tests from a script.
#include <optional>
#include <string>
#include <vector>

namespace brennik {

enum class FailureChoice { WaitAgain, End };

// One record of the chip table as offered for choosing by hand.
struct ChipChoice {
  std::string code;
  std::string name;
  std::string size;  // the size text ("64K" .. "8M")
};

class Interaction {
 public:
  virtual ~Interaction() = default;
  // The transfer-failure dialog: `text` goes to the first label, `step` (the
  // failure text naming the step) to the second. Closing it counts as WaitAgain.
  virtual FailureChoice transferFailed(const std::string& text, const std::string& step) = 0;
  // The fatal box: `text` is the whole text already including the closing
  // sentence. Returns when the user has closed it; the caller ends the run.
  virtual void fatal(const std::string& text) = 0;
  // The fatal box at start-up when the programmer could not be reached:
  // `text` as for fatal(), `why` the reason and what to do. True when the
  // user asks to look for the programmer again; the default offers no retry.
  virtual bool fatalOrRetry(const std::string& text, const std::string& why) {
    (void)why;
    fatal(text);
    return false;
  }
  // An error box with a single OK button.
  virtual void error(const std::string& text) = 0;
  // An OK/Cancel question; true for OK.
  virtual bool confirm(const std::string& text) = 0;
  // The save and open dialogs; nullopt when the user cancels.
  virtual std::optional<std::string> chooseSaveFile() = 0;
  virtual std::optional<std::string> chooseOpenFile() = 0;
  // After "Чип не определен!": whether the user is offered the table's
  // records to use for this operation, and the offer itself (the chosen
  // record's Code, nullopt to give up). The default offers nothing.
  virtual bool offersChipChoice() const { return false; }
  virtual std::optional<std::string> chooseChip(const std::vector<ChipChoice>& records) {
    (void)records;
    return std::nullopt;
  }
};

}  // namespace brennik
