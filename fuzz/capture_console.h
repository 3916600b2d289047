#pragma once
// A console that keeps what is written and has no input to give.
#include <optional>
#include <string>
#include <string_view>

#include "vestral/core/console.h"

namespace fuzz {

class CaptureConsole final : public vestral::Console {
 public:
  void write(std::string_view text) override { text_.append(text); }
  void flush() override {}
  std::optional<std::string> readLine() override { return std::nullopt; }
  void setColour(unsigned) override {}
  void restoreColour() override {}

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace fuzz
