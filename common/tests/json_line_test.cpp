/*
 * Tests the JSON line helpers. Text quoted by Quote must parse back to itself, and Quote must turn
 * each byte outside well-formed UTF-8 into U+FFFD. ParseFlatObject must refuse each malformed line
 * with the expected reason. The hex and number conversions must round-trip and refuse bad input.
 */
#include "common/json_line.h"

#include <gtest/gtest.h>

namespace {

using namespace chiptools::json;

TEST(JsonLineTest, TextsRoundTripThroughQuoteAndParse) {
  for (const std::string text : {"plain", "with \"quotes\" and \\", "line\nend\ttab\x01", "/dev/pts/3", ""}) {
    std::string error;
    const auto fields = ParseFlatObject("{\"k\":" + Quote(text) + ",\"n\":42}", error);
    ASSERT_TRUE(fields) << error;
    EXPECT_EQ(fields->at("k"), text);
    EXPECT_EQ(Number(fields->at("n")), 42u);
  }
}

TEST(JsonLineTest, QuoteGivesValidUtf8WhateverTheBytes) {
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    std::string text;
    std::string quoted;  // between the quotes
  } cases[] = {
      {"Ошибка \xE2\x82\xAC \xF0\x9F\x98\x80", "Ошибка \xE2\x82\xAC \xF0\x9F\x98\x80"},  // kept as it is
      {"chip\xFF.bin", "chip" + replacement + ".bin"},                                  // a file name's stray byte
      {"\xC3", replacement},                                                             // cut short at the end
      {"\xD0\x41", replacement + "A"},                                                   // cut short by ASCII
      {"\xC0\xAF", replacement + replacement},                                           // overlong "/"
      {"\xE0\x80\xAF", replacement + replacement + replacement},                        // overlong, three bytes
      {"\xED\xA0\x80", replacement + replacement + replacement},                        // a surrogate
      {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},     // past U+10FFFF
      {"\x80\xBF", replacement + replacement},                                           // continuations alone
  };
  for (const auto& c : cases) EXPECT_EQ(Quote(c.text), "\"" + c.quoted + "\"") << c.text;
}

TEST(JsonLineTest, RefusesWhatIsNotAFlatObjectWithAReason) {
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"", "not a JSON object"},
      {"[1]", "not a JSON object"},
      {"{\"a\":1", "fields not separated by commas"},
      {"{\"a\":-1}", "bad value of a"},
      {"{\"a\":\"x}", "bad text of a"},
      {"{\"a\":{}}", "bad value of a"},
      {"{a:1}", "a field is not \"name\": value"},
      {"{\"a\":1} x", "text after the object"},
  };
  for (const auto& c : cases) {
    std::string error;
    // A missing closing brace is reported as a separator fault, since neither a comma nor a brace
    // follows the value.
    EXPECT_FALSE(ParseFlatObject(c.line, error)) << c.line;
    EXPECT_EQ(error, c.reason) << c.line;
  }
  std::string error;
  // Blanks around an empty object are accepted.
  EXPECT_TRUE(ParseFlatObject(" { } ", error));
}

TEST(JsonLineTest, HexBytes) {
  const std::vector<std::uint8_t> bytes{0x00, 0x7F, 0xA5, 0xFF};
  EXPECT_EQ(Hex(bytes), "007fa5ff");
  EXPECT_EQ(Unhex("007fa5ff"), bytes);
  EXPECT_EQ(Unhex("007FA5FF"), bytes);
  for (const char* bad : {"0", "zz", "0x", "+1"}) EXPECT_EQ(Unhex(bad), std::nullopt) << bad;
  // One past the largest 64-bit value is refused, not wrapped.
  EXPECT_EQ(Number("18446744073709551616"), std::nullopt);
}

}  // namespace
