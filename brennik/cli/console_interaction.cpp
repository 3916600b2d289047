#include "brennik/cli/console_interaction.h"

#include "brennik/core/localized.h"

namespace brennik::cli {

FailureChoice ConsoleInteraction::transferFailed(const std::string& text, const std::string& step) {
  const bool again = waitsUsed_ < waitLimit_;
  // The closing word is the box's answer: wait again, or end.
  messages_.write(fill(localized("Критическая ошибка: %1 %2 %3"),
                       {text, step, again ? localized("Подождать.") : localized("Завершить.")}) +
                  "\n");
  if (!again) return FailureChoice::End;
  ++waitsUsed_;
  return FailureChoice::WaitAgain;
}

void ConsoleInteraction::fatal(const std::string& text) {
  // The box's "\n\r" between the text and the closing sentence is one line break here.
  // (Built by concatenation: GCC 12 warns falsely on string::replace here.)
  const auto at = text.find("\n\r");
  const std::string shown =
      at == std::string::npos ? text : text.substr(0, at) + '\n' + text.substr(at + 2);
  messages_.write(shown + "\n");
}

void ConsoleInteraction::error(const std::string& text) {
  messages_.write(text + "\n");
  if (onErrorBox_) onErrorBox_(text);
}

bool ConsoleInteraction::confirm(const std::string& text) {
  messages_.write("brennik-cli: " + fill(localized("ответ «Отмена» на: %1"), {text}) + "\n");
  return false;
}

std::optional<std::string> ConsoleInteraction::takeFile() {
  if (fileTaken_ || file_.empty()) return std::nullopt;
  fileTaken_ = true;
  return file_;
}

}  // namespace brennik::cli
