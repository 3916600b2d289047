/*
 * Checks how a chunk of chip memory is asked for and read back. The request record comes first,
 * then the collector that decides when a chunk's answer is complete or has run too long, then the
 * parser that stores the answer's bytes or compares them with the image. displayLines renders any
 * part of a patterned byte array as answer lines. Each test runs that text through the code and
 * compares the result with the array.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "vestral/core/display_chunk.h"
#include "vestral/core/hex_image.h"

namespace vestral {
namespace {

// The answer lines a boot loader gives for a display from `from` to `to`
// (inclusive, 16-bit wrap), the bytes taken from `chip`.
std::string displayLines(const std::array<std::uint8_t, FlashSize>& chip, unsigned from, unsigned lines) {
  std::string text;
  for (unsigned i = 0; i < lines; ++i) {
    // The mask makes a display near the top continue at 0000h. From FE00h the 33rd line (i = 32)
    // falls on 10000h and is printed as 0000=. Each line is a 5-character marker, 32 hex digits
    // and CR LF, which is 39 characters.
    const unsigned address = (from + 16 * i) & 0xFFFF;
    char head[8];
    std::snprintf(head, sizeof head, "%04X=", address);
    text += head;
    for (unsigned j = 0; j < 16; ++j) {
      char pair[4];
      std::snprintf(pair, sizeof pair, "%02X", chip[(address + j) & 0xFFFF]);
      text += pair;
    }
    text += "\r\n";
  }
  return text;
}

std::array<std::uint8_t, FlashSize> patternChip() {
  std::array<std::uint8_t, FlashSize> chip{};
  // i * 31 alone repeats every 256 addresses. Adding the page number i >> 8 makes each page
  // differ, so a byte stored on the wrong page or at a wrongly wrapped address shows up as a
  // mismatch.
  for (std::size_t i = 0; i < chip.size(); ++i) chip[i] = static_cast<std::uint8_t>(i * 31 + (i >> 8));
  return chip;
}

TEST(DisplayChunk, RequestsNameStartEndSelectorAndChecksum) {
  // After type 04 come the start, the start plus the length wrapped to 16 bits, and the selector
  // (00 flash, 03 EEPROM). The checksum here is 100h - (05 + 04 + 02) = F5h.
  EXPECT_EQ(displayRequest(Memory::Flash, 0x0000, 512), ":050000040000020000F5\r\n");
  EXPECT_EQ(displayRequest(Memory::Eeprom, 0x0000, 512), ":050000040000020003F2\r\n");
  EXPECT_EQ(displayRequest(Memory::Flash, 0xFE00, 512), ":05000004FE00000000F9\r\n");
  EXPECT_EQ(addressMarker(0x1A0), "01A0=");
}

// The answer is complete only once the marker of the address after the chunk has arrived whole.
// Here "0000=" comes in three pieces, and only the "=" completes it.
TEST(DisplayChunk, CollectorCompletesOnTheNextAddressMarkerEvenWhenSplit) {
  DisplayCollector collector(0xFE00, 512);  // waits for "0000=" after the wrap
  EXPECT_EQ(collector.append(":05000004FE00000000F9\r\nFE00=0102"), DisplayCollector::State::Collecting);
  EXPECT_EQ(collector.append("\r\n00"), DisplayCollector::State::Collecting);
  EXPECT_EQ(collector.append("00"), DisplayCollector::State::Collecting);
  EXPECT_EQ(collector.append("=FF"), DisplayCollector::State::Complete);
}

TEST(DisplayChunk, CollectorFailsWhenTextOverrunsTheChunkBeforeItsMarker) {
  DisplayCollector collector(0, 512);
  EXPECT_EQ(collector.capacity(), 2248u);
  EXPECT_EQ(collector.append(std::string(2000, 'x')), DisplayCollector::State::Collecting);
  // 2300 characters pass the capacity of 2248 before any marker. Overflow then sticks, even when a
  // clean marker follows.
  EXPECT_EQ(collector.append(std::string(300, 'x') + "0200="), DisplayCollector::State::Overflow);
  EXPECT_EQ(collector.append("0200="), DisplayCollector::State::Overflow);

  // A whole answer with a long echo in front still fits.
  const auto chip = patternChip();
  DisplayCollector full(0, 512);
  // 900 echo characters plus 33 lines of 39 characters (1287) make 2187, which is under the
  // capacity.
  EXPECT_EQ(full.append(std::string(900, 'e') + displayLines(chip, 0, 33)), DisplayCollector::State::Complete);
}

TEST(DisplayChunk, ParsesAndVerifiesFromTheStartMarkerOn) {
  const auto chip = patternChip();
  const std::string echo = displayRequest(Memory::Flash, 0x0200, 512);
  const std::string answer = echo + displayLines(chip, 0x0200, 33);

  std::array<std::uint8_t, FlashSize> image{};
  image.fill(0xFF);
  // The echoed request is skipped because parsing begins at the start marker. A top of FFFFh takes
  // every byte, and bytes outside 200h..3FFh keep FFh.
  auto read = parseDisplayChunk(answer, 0x0200, 512, 0xFFFF, image.data(), false);
  EXPECT_TRUE(read.wellFormed);
  EXPECT_TRUE(std::equal(image.begin() + 0x200, image.begin() + 0x400, chip.begin() + 0x200));
  EXPECT_EQ(image[0x1FF], 0xFF);
  EXPECT_EQ(image[0x400], 0xFF);

  // Verify: one differing byte reported with image and chip values.
  image[0x2A5] ^= 0x10;
  // With verify on, the image is compared rather than written. Flipping bit 4 at 2A5h gives one
  // mismatch: the image's byte is expected and the chip's byte is actual.
  auto verify = parseDisplayChunk(answer, 0x0200, 512, 0xFFFF, image.data(), true);
  EXPECT_TRUE(verify.wellFormed);
  ASSERT_EQ(verify.mismatches.size(), 1u);
  EXPECT_EQ(verify.mismatches[0].address, 0x2A5u);
  EXPECT_EQ(verify.mismatches[0].expected, chip[0x2A5] ^ 0x10);
  EXPECT_EQ(verify.mismatches[0].actual, chip[0x2A5]);

  // Bytes above the top are neither stored nor compared, and the lines after
  // it need not be there.
  std::array<std::uint8_t, FlashSize> partial{};
  partial.fill(0xFF);
  const auto upToTop = echo + displayLines(chip, 0x0200, 1);
  // A top of 0200h keeps only the first byte, so 201h stays FFh and one line is enough.
  auto topped = parseDisplayChunk(upToTop, 0x0200, 512, 0x0200, partial.data(), false);
  EXPECT_TRUE(topped.wellFormed);
  EXPECT_EQ(partial[0x200], chip[0x200]);
  EXPECT_EQ(partial[0x201], 0xFF);
}

TEST(DisplayChunk, WrapsFromFE00ToZero) {
  const auto chip = patternChip();
  const std::string answer = displayRequest(Memory::Flash, 0xFE00, 512) + displayLines(chip, 0xFE00, 33);
  std::array<std::uint8_t, FlashSize> image{};
  image.fill(0xFF);
  auto read = parseDisplayChunk(answer, 0xFE00, 512, 0xFFFF, image.data(), false);
  EXPECT_TRUE(read.wellFormed);
  EXPECT_TRUE(std::equal(image.begin() + 0xFE00, image.end(), chip.begin() + 0xFE00));
  // The 33rd line, at 0000=, only ends the chunk and is not stored.
  EXPECT_EQ(image[0], 0xFF);
}

TEST(DisplayChunk, MalformedAnswersFailTheAttempt) {
  const auto chip = patternChip();
  const std::string lines = displayLines(chip, 0, 33);
  std::string noLf = lines;
  // 39 * 5 + 38 is the LF of the sixth line, and 39 * 3 + 9 is the fifth hex digit of the fourth
  // line.
  noLf[39 * 5 + 38] = ' ';
  std::string badDigit = lines;
  badDigit[39 * 3 + 9] = 'Z';
  // Cutting 3 characters from the third line moves every later marker off its 39-character place.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no start marker", lines.substr(5)},
      {"short: lines missing", lines.substr(0, 39 * 20)},
      {"line without its LF", noLf},
      {"misplaced: a line cut short", lines.substr(0, 39 * 2) + lines.substr(39 * 2 + 3)},
      {"not a hex digit", badDigit},
  };
  for (const auto& [name, text] : cases) {
    std::array<std::uint8_t, FlashSize> image{};
    EXPECT_FALSE(parseDisplayChunk(text, 0, 512, 0xFFFF, image.data(), false).wellFormed) << name;
  }
}

}  // namespace
}  // namespace vestral
