#pragma once
// A whole number written in decimal digits only: no sign, no blanks, no
// other text around it, and not past what T holds.
#include <charconv>
#include <concepts>
#include <optional>
#include <string_view>

namespace chiptools {

template <std::unsigned_integral T>
std::optional<T> wholeNumber(std::string_view text) {
  T value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace chiptools
