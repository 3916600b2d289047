/*
 * Out-of-line helpers for the session fixture: two static wrappers that pass size text and chip ID
 * bytes to the library's functions of the same names, and a gtest predicate that compares a
 * command block's leading bytes with expected values.
 */
#include "brennik/tests/core/session_fixture.h"

#include <cstdio>

#include "brennik/core/chip_lookup.h"

namespace brennik::test {

std::uint32_t SessionTest::SizeFromTextOr(const std::string& text) {
  // Size text that does not parse falls back to 65536 bytes.
  return brennik::SizeFromText(text).value_or(65536);
}

std::string SessionTest::ChipCode(std::uint8_t first, std::uint8_t second) { return brennik::ChipCode(first, second); }

::testing::AssertionResult StartsWith(const programmer_emu::CommandRecord& block, const std::vector<int>& bytes) {
  std::string got;
  std::string want;
  std::size_t i = 0;
  bool same = true;
  // Reads block[i] for every expected byte, so the block must hold at least that many; it keeps
  // going after a difference so the message shows both full prefixes in hex.
  for (int b : bytes) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X ", static_cast<unsigned>(b));
    want += text;
    std::snprintf(text, sizeof text, "%02X ", static_cast<unsigned>(block[i]));
    got += text;
    same = same && block[i] == b;
    ++i;
  }
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "sent " << got << "instead of " << want;
}

}  // namespace brennik::test
