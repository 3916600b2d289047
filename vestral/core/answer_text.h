#pragma once
// Reading the boot loader's answers. What is waiting before an answer may
// begin with line ends left over from the exchange before (the loader echoes
// a command record's CR LF after its answer). They are no answer line: only
// a line end behind the first other character counts.
#include <cstddef>
#include <string_view>

namespace vestral {

// The answer holds the status character `c` ('.', 'P', 'X' or a line end).
inline bool holds(std::string_view answer, char c) { return answer.find(c) != std::string_view::npos; }

inline std::size_t firstNotLineEnd(std::string_view text) {
  const std::size_t at = text.find_first_not_of("\r\n");
  return at == std::string_view::npos ? text.size() : at;
}

inline bool holdsAnswerLine(std::string_view text) { return text.find('\n', firstNotLineEnd(text)) != std::string_view::npos; }

}  // namespace vestral
