#pragma once
// The operations' questions answered from a script, on the window's thread
// (the worker reaches it through the window's real bridge). Records every
// question with whether the window's buttons were usable at that moment.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brennik/core/interaction.h"

namespace brennik::gui::testing {

class ScriptedInteraction final : public Interaction {
 public:
  std::deque<FailureChoice> failureAnswers;
  std::deque<bool> confirmAnswers;
  std::deque<std::optional<std::string>> saveNames;
  std::deque<std::optional<std::string>> openNames;
  // The offer of the table's records after "Чип не определен!" (off unless set).
  bool offerChips = false;
  std::deque<std::optional<std::string>> chipCodes;
  // Called before each answer, on the window's thread, with the question's kind.
  std::function<void(const std::string&)> onQuestion;
  // "kind: text" per question, in order.
  std::vector<std::string> asked;

  FailureChoice transferFailed(const std::string& text, const std::string& step) override {
    note("failure", text + " | " + step);
    return take(failureAnswers, FailureChoice::End);
  }
  void fatal(const std::string& text) override { note("fatal", text); }
  void error(const std::string& text) override { note("error", text); }
  bool confirm(const std::string& text) override {
    note("confirm", text);
    return take(confirmAnswers, false);
  }
  std::optional<std::string> chooseSaveFile() override {
    note("save", "");
    return take(saveNames, std::optional<std::string>{});
  }
  std::optional<std::string> chooseOpenFile() override {
    note("open", "");
    return take(openNames, std::optional<std::string>{});
  }
  bool offersChipChoice() const override { return offerChips; }
  std::optional<std::string> chooseChip(const std::vector<ChipChoice>& records) override {
    note("chip", std::to_string(records.size()) + " records");
    return take(chipCodes, std::optional<std::string>{});
  }

 private:
  void note(const std::string& kind, const std::string& text) {
    asked.push_back(text.empty() ? kind : kind + ": " + text);
    if (onQuestion) onQuestion(kind);
  }
  // A script that runs dry fails the test and gives up the operation.
  template <typename T>
  T take(std::deque<T>& answers, T giveUp) {
    if (answers.empty()) {
      ADD_FAILURE() << "unexpected question: " << asked.back();
      return giveUp;
    }
    T answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace brennik::gui::testing
