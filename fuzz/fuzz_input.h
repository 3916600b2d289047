#pragma once
// Takes a fuzz input apart: small numbers and pieces from the front, the
// rest as text. Reading past the end gives zeros and empty pieces, so every
// input, however short, drives a whole case.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : text_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return text_.empty(); }
  std::size_t left() const { return text_.size(); }

  std::uint8_t byte() {
    if (text_.empty()) return 0;
    const auto value = static_cast<std::uint8_t>(text_.front());
    text_.remove_prefix(1);
    return value;
  }
  // High byte first, as addresses are written.
  std::uint16_t word() {
    const auto high = byte();
    return static_cast<std::uint16_t>(high << 8 | byte());
  }
  std::string_view take(std::size_t count) {
    const std::string_view piece = text_.substr(0, count);
    text_.remove_prefix(piece.size());
    return piece;
  }
  std::string_view rest() { return take(text_.size()); }

 private:
  std::string_view text_;
};

// A property the code under test broke: say which and stop, so that the
// fuzzer keeps the input as a finding.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) fail(what);
}

// A command line from a fuzz input: its NUL-separated pieces, each a word
// (empty words included, as a shell can pass them); none for an empty input.
inline std::vector<std::string> nulSeparatedWords(std::string_view text) {
  std::vector<std::string> words;
  if (text.empty()) return words;
  for (std::size_t from = 0;;) {
    const std::size_t nul = text.find('\0', from);
    words.emplace_back(text.substr(from, nul == std::string_view::npos ? std::string_view::npos : nul - from));
    if (nul == std::string_view::npos) break;
    from = nul + 1;
  }
  return words;
}

}  // namespace fuzz
