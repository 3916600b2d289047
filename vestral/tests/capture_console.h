#pragma once
// A console for tests: keeps everything written, answers prompts from a
// list of lines (then end of input), and logs colour changes.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "vestral/core/console.h"

namespace vestral::testing {

class CaptureConsole final : public Console {
 public:
  explicit CaptureConsole(std::deque<std::string> input = {}) : input_(std::move(input)) {}
  void write(std::string_view text) override { text_ += text; }
  void flush() override {}
  std::optional<std::string> readLine() override {
    ++prompts;
    if (onPrompt) onPrompt(prompts);
    if (input_.empty()) return std::nullopt;
    std::string line = input_.front();
    input_.pop_front();
    return line;
  }
  void setColour(unsigned attribute) override { colours.push_back(static_cast<int>(attribute)); }
  void restoreColour() override { colours.push_back(-1); }

  const std::string& text() const { return text_; }
  int prompts = 0;
  // Runs at every prompt with its number (1 = first): a test raises the stop
  // signal here to play a Ctrl-C while the program waits for Enter.
  std::function<void(int prompt)> onPrompt;
  std::vector<int> colours;  // attributes set, -1 for a restore

 private:
  std::deque<std::string> input_;
  std::string text_;
};

}  // namespace vestral::testing
