#pragma once
// The stop token of the operation now running, as the session's transport and
// dialogs see it. Between operations it is a token nobody raises.
#include "brennik/core/interaction.h"
#include "brennik/core/stop_token.h"

namespace brennik {

class CurrentStop {
 public:
  const StopToken& token() const { return *token_; }

  // Makes `stop` the current token for as long as it lives.
  class Scope {
   public:
    Scope(CurrentStop& current, const StopToken& stop) : current_(current) { current_.token_ = &stop; }
    ~Scope() { current_.token_ = &current_.never_; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    CurrentStop& current_;
  };

 private:
  StopToken never_;
  const StopToken* token_ = &never_;
};

// The user's dialogs, answered as usual; when the stop was raised while one
// was open (the window closes them then), the operation stops right after.
// The fatal box is left alone: the run ends behind it anyway.
class StoppableInteraction final : public Interaction {
 public:
  StoppableInteraction(Interaction& dialogs, const CurrentStop& stop) : dialogs_(dialogs), stop_(stop) {}

  FailureChoice transferFailed(const std::string& text, const std::string& step) override {
    return checked(dialogs_.transferFailed(text, step));
  }
  void fatal(const std::string& text) override { dialogs_.fatal(text); }
  void error(const std::string& text) override {
    dialogs_.error(text);
    ThrowIfStopped(stop_.token());
  }
  bool confirm(const std::string& text) override { return checked(dialogs_.confirm(text)); }
  std::optional<std::string> chooseSaveFile() override { return checked(dialogs_.chooseSaveFile()); }
  std::optional<std::string> chooseOpenFile() override { return checked(dialogs_.chooseOpenFile()); }
  bool offersChipChoice() const override { return dialogs_.offersChipChoice(); }
  std::optional<std::string> chooseChip(const std::vector<ChipChoice>& records) override {
    return checked(dialogs_.chooseChip(records));
  }

 private:
  template <typename Answer>
  Answer checked(Answer answer) {
    ThrowIfStopped(stop_.token());
    return answer;
  }

  Interaction& dialogs_;
  const CurrentStop& stop_;
};

}  // namespace brennik
