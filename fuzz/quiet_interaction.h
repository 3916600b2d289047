#pragma once
// The user's side of the Brennik operations, answered from the fuzz input:
// each question takes one byte, and an input that has run out says "end"
// and "cancel", so that no case can keep waiting for ever.
#include <optional>
#include <string>
#include <vector>

#include "brennik/core/interaction.h"
#include "fuzz/fuzz_input.h"

namespace fuzz {

class QuietInteraction final : public brennik::Interaction {
 public:
  explicit QuietInteraction(FuzzInput& input) : input_(input) {}

  brennik::FailureChoice transferFailed(const std::string&, const std::string&) override {
    ++failures;
    if (input_.empty()) return brennik::FailureChoice::End;
    return input_.byte() % 4 == 0 ? brennik::FailureChoice::End : brennik::FailureChoice::WaitAgain;
  }
  void fatal(const std::string&) override { ++fatals; }
  void error(const std::string&) override { ++errors; }
  bool confirm(const std::string&) override { return !input_.empty() && (input_.byte() & 1) != 0; }
  std::optional<std::string> chooseSaveFile() override { return choose(saveChoices); }
  std::optional<std::string> chooseOpenFile() override { return choose(openChoices); }

  // The names a file dialog may give; one input byte picks one or cancels.
  std::vector<std::string> saveChoices;
  std::vector<std::string> openChoices;

  int failures = 0;
  int fatals = 0;
  int errors = 0;

 private:
  std::optional<std::string> choose(const std::vector<std::string>& names) {
    if (input_.empty() || names.empty()) return std::nullopt;
    const std::size_t pick = input_.byte() % (names.size() + 1);
    if (pick == names.size()) return std::nullopt;
    return names[pick];
  }

  FuzzInput& input_;
};

}  // namespace fuzz
