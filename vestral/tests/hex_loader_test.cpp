/*
 * Feeds text and files to the HEX loader and checks three things: the line numbers its messages
 * name, the records it refuses, and what lands in the flash and EEPROM images and their tops. A
 * bad line is reported and skipped while the other lines still load, so the tests check the images
 * even when loading fails.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "vestral/core/hex_image.h"

namespace vestral {
namespace {

// One data byte 55h at 0000h, and the same line with a wrong checksum.
const std::string Good = ":0100000055AA";
// The record is count 01, address 0000, type 00 and data 55. The right checksum is the two's
// complement of 01 + 55 = 56h, which is AAh, so AB fails.
const std::string BadCrc = ":0100000055AB";

// Clearing first gives every case the same starting images; the byte checks below read those
// untouched bytes as FFh.
HexLoadResult load(const std::string& text, HexImages& images) {
  images.clear();
  return loadHexText(text, images);
}

struct SplitCase {
  const char* name;
  std::string text;
  std::vector<std::string> messages;
};

TEST(HexLoader, LineBreakRunsAndLastLinesAreCountedAsOneLineEach) {
  const std::vector<SplitCase> cases = {
      {"crlf", Good + "\r\n" + BadCrc + "\r\n", {"Invalid CRC at line 2."}},
      {"blank lines and mixed runs", Good + "\r\n\r\n\n\r\n" + BadCrc + "\n", {"Invalid CRC at line 2."}},
      {"leading break is an empty line 1", "\r\n" + Good + "\n" + BadCrc, {"Invalid CRC at line 3."}},
      {"last line without a break", Good + "\n" + Good + "\n" + BadCrc, {"Invalid CRC at line 3."}},
      {"one-character last line", Good + "\r\n:", {"Record too short at line 2."}},
      {"lone Ctrl-Z at the end", Good + "\r\n\x1A", {}},
      {"bare CR line ends", BadCrc + "\r" + Good + "\r" + BadCrc + "\r", {"Invalid CRC at line 1.", "Invalid CRC at line 3."}},
  };
  for (const auto& c : cases) {
    HexImages images;
    const auto result = load(c.text, images);
    EXPECT_EQ(result.messages, c.messages) << c.name;
    EXPECT_EQ(result.ok, c.messages.empty()) << c.name;
  }
}

TEST(HexLoader, ReportsEveryBadLineAndStillLoadsTheGoodOnes) {
  // Lines 1..8, one byte each at addresses 0..7; lines 3 and 7 damaged.
  const std::vector<std::string> lines = {
      ":0100000011EE", ":0100010022DC", ":0100020033CB", ":0100030044B8",
      ":0100040055A6", ":010005006694", ":0100060077FF", ":010007008870"};
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  HexImages images;
  const auto result = load(text, images);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.messages, (std::vector<std::string>{"Invalid CRC at line 3.", "Invalid CRC at line 7."}));
  EXPECT_EQ(images.flash[0], 0x11);
  EXPECT_EQ(images.flash[1], 0x22);
  EXPECT_EQ(images.flash[2], 0xFF);  // the bad line is not applied
  EXPECT_EQ(images.flash[6], 0xFF);
  EXPECT_EQ(images.flash[7], 0x88);
  EXPECT_EQ(images.flashTop, 7);
}

TEST(HexLoader, RefusesLinesTheImagesCannotHold) {
  // Count 2Fh is 47 data bytes; with the count, two address bytes, the type and the checksum that
  // makes 52 bytes.
  const std::string tooLong = ":2F000000" + std::string(47 * 2, '0') + "D1";  // 52 bytes
  // Two bytes from FFFFh would reach 10000h. Type 20h writes EEPROM, as in the next test. Only
  // zero bases are accepted for types 04 and 02.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {tooLong, "Record too long at line 1."},
      {":01000000G5AA", "Invalid hex digit at line 1."},
      {":0100000055 A", "Invalid hex digit at line 1."},
      {":0200000055A9", "Record too short at line 1."},  // count 2, one data byte
      {":", "Record too short at line 1."},
      {":02FFFF0011223", "Record too short at line 1."},
      {":02FFFF001122CD", "Record beyond the end of flash at line 1."},
      {":0207FF201122A5", "Record beyond the end of eeprom at line 1."},
      {":020000040001F9", "Extended address not supported at line 1."},
      {":020000021000EC", "Extended address not supported at line 1."},
  };
  for (const auto& [line, message] : cases) {
    HexImages images;
    const auto result = load(line + "\r\n", images);
    EXPECT_FALSE(result.ok) << line;
    EXPECT_EQ(result.messages, std::vector<std::string>{message}) << line;
    // A top of -1 means nothing was loaded into that memory, so a refused line leaves no trace.
    EXPECT_EQ(images.flashTop, -1) << line;
    EXPECT_EQ(images.eepromTop, -1) << line;
  }
}

TEST(HexLoader, AcceptsWhatTheChipCanHold) {
  HexImages images;
  // For the last record, 100h - (02 + 08 + 41 + 9A) = 1Bh, which shows the trailing 5 is the
  // ignored odd character.
  const auto result = load(
      ":020000040000FA\r\n"                              // zero linear base: harmless
      ":020000020000FC\r\n"                              // zero segment base: harmless
      ":0100000216E7\r\n"                                // oscillator record: no address
      ":10fff000000102030405060708090a0b0c0d0e0f89\r\n"  // lower case, runs to FFFFh
      ":0100000000FF\r\n"
      ":00000001FF\r\n"
      ":010000007A85\r\n"                                // after the end record, overwrites 0000h
      ":02010020ABCD65\r\n"                              // EEPROM 100h and 101h
      ":02080000419A1B5\r\n",                             // odd length: last char ignored
      images);
  EXPECT_TRUE(result.ok) << (result.messages.empty() ? "" : result.messages.front());
  EXPECT_EQ(images.flash[0x0000], 0x7A);
  EXPECT_EQ(images.flash[0xFFF0], 0x00);
  EXPECT_EQ(images.flash[0xFFFF], 0x0F);
  EXPECT_EQ(images.flash[0x0800], 0x41);
  // The sixteen bytes at FFF0h end exactly at the last flash address, so they are accepted.
  EXPECT_EQ(images.flashTop, 0xFFFF);
  EXPECT_EQ(images.eeprom[0x100], 0xAB);
  EXPECT_EQ(images.eeprom[0x101], 0xCD);
  EXPECT_EQ(images.eepromTop, 0x101);
}

TEST(HexLoader, TopsFollowTheHighestEndSeenAndEmptyRecordsRaiseThem) {
  HexImages images;
  // 4 bytes at 0010h, then an empty record at 0040h (top 003Fh), then 1 byte
  // at 0011h which must not lower the top.
  const auto result = load(":0400100001020304E2\r\n:00004000C0\r\n:01001100EE00\r\n", images);
  ASSERT_TRUE(result.ok);
  // The empty record at 40h raises the top to 40h - 1 = 3Fh without writing anything. The later
  // byte at 11h is below that top and does not lower it.
  EXPECT_EQ(images.flashTop, 0x3F);
  EXPECT_EQ(images.flash[0x11], 0xEE);
  EXPECT_EQ(images.eepromTop, -1);

  HexImages onlyEnd;
  EXPECT_TRUE(load(":00000001FF\r\n", onlyEnd).ok);
  // A file with only an end record loads nothing, so both tops stay -1.
  EXPECT_EQ(onlyEnd.flashTop, -1);
  EXPECT_EQ(onlyEnd.eepromTop, -1);
}

TEST(HexLoader, FileNamesMissingOrEmptyAreReported) {
  testsupport::TempDir dir;
  HexImages images;
  images.flash.fill(0);
  auto none = loadHexFile("", images);
  EXPECT_EQ(none.status, HexFileStatus::Missing);
  // The name goes between the words even when it is empty, hence the two spaces.
  EXPECT_EQ(none.messages, std::vector<std::string>{"File  doesn't exist!"});
  // The images are reset before the file is looked for, so the 0 from fill() is gone even though
  // nothing was loaded.
  EXPECT_EQ(images.flash[0], 0xFF);  // cleared before anything else

  const auto missing = (dir / "nope.hex").string();
  EXPECT_EQ(loadHexFile(missing, images).messages,
            std::vector<std::string>{"File " + missing + " doesn't exist!"});

  const auto path = dir / "a.hex";
  std::ofstream(path) << ":0100000055AA\r\n" << BadCrc << "\r\n";
  const auto bad = loadHexFile(path.string(), images);
  EXPECT_EQ(bad.status, HexFileStatus::Bad);
  // A bad line makes the status Bad, but the good first line is still applied.
  EXPECT_EQ(images.flash[0], 0x55);

  // A path that names a directory ends in std::runtime_error rather than in a status.
  EXPECT_THROW(loadHexFile(dir.path().string(), images), std::runtime_error);
}

}  // namespace
}  // namespace vestral
