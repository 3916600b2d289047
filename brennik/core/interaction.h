#pragma once
// Everything an operation asks of the user. The window answers with dialogs,
// the command line from its arguments, tests from a script.
#include <cstdint>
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

// What the user answers to the start-up box of a programmer not reached.
enum class StartAnswer { End, Retry, Emulate };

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
  // `text` as for fatal(), `why` the reason and what to do. The user may ask
  // to look for the programmer again, or (when `offerEmulator`) to go on
  // with the programmer emulator; the default offers neither.
  virtual StartAnswer fatalOrRetry(const std::string& text, const std::string& why, bool offerEmulator = false) {
    (void)why;
    (void)offerEmulator;
    fatal(text);
    return StartAnswer::End;
  }
  // An error box with a single OK button.
  virtual void error(const std::string& text) = 0;
  // An OK/Cancel question; true for OK.
  virtual bool confirm(const std::string& text) = 0;
  // The question about a chosen file of another size than the chip: `text`
  // as for confirm(); OK chooses another file, Cancel gives the operation up.
  // A window may show both sizes and say what each button does.
  virtual bool confirmFileSize(const std::string& text, std::int64_t fileSize, std::int64_t chipSize) {
    (void)fileSize;
    (void)chipSize;
    return confirm(text);
  }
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
