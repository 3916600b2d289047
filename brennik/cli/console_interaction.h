#pragma once
// The dialogs answered from the command line: the file comes from the
// arguments, questions are declined and say so (a size mismatch cancels), a transfer
// short at its deadline is waited for again up to the limit, then the run ends.
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "brennik/cli/console_output.h"
#include "brennik/core/interaction.h"

namespace brennik::cli {

class ConsoleInteraction final : public Interaction {
 public:
  ConsoleInteraction(std::string file, int waitLimit, ConsoleOutput& messages)
      : file_(std::move(file)), waitLimit_(waitLimit), messages_(messages) {}

  FailureChoice transferFailed(const std::string& text, const std::string& step) override;
  void fatal(const std::string& text) override;
  void error(const std::string& text) override;
  bool confirm(const std::string& text) override;
  std::optional<std::string> chooseSaveFile() override { return takeFile(); }
  std::optional<std::string> chooseOpenFile() override { return takeFile(); }
  // Told the text of every error box shown (the run's failure reason).
  void onErrorBox(std::function<void(std::string_view)> listener) { onErrorBox_ = std::move(listener); }

 private:
  // The file is offered once; asking again is the user cancelling.
  std::optional<std::string> takeFile();

  std::string file_;
  bool fileTaken_ = false;
  int waitLimit_;
  int waitsUsed_ = 0;
  ConsoleOutput& messages_;
  std::function<void(std::string_view)> onErrorBox_;
};

}  // namespace brennik::cli
