#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "vestral/core/hex_image.h"
#include "vestral/core/transfer_records.h"

namespace vestral {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto end = text.find("\r\n", pos);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    if (end == std::string::npos) break;
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

HexImages freshImages() {
  HexImages images;
  images.clear();
  return images;
}

TEST(TransferRecords, RecordCountsAtRecordSizeBoundaries) {
  struct Case {
    unsigned recordSize;
    std::int32_t flashTop;
    std::size_t flashRecords;
    std::string lastRecordStart;  // count and address of the last flash record
  };
  const std::vector<Case> cases = {
      {16, 0x001F, 2, ":100010"}, {16, 0x0020, 3, ":010020"}, {32, 0x0004, 1, ":050000"},
      {1, 0x0002, 3, ":010002"},  {43, 0x0055, 2, ":2B002B"}, {16, 0xFFFF, 4096, ":10FFF0"},
  };
  for (const auto& c : cases) {
    auto images = freshImages();
    images.flashTop = c.flashTop;
    const auto lines = linesOf(buildTransferRecords(images, {c.recordSize, -1, {}}));
    ASSERT_EQ(lines.size(), c.flashRecords + 1) << c.recordSize << " " << c.flashTop;
    EXPECT_EQ(lines[c.flashRecords - 1].substr(0, 7), c.lastRecordStart) << c.recordSize << " " << c.flashTop;
    EXPECT_EQ(lines.back(), ":00000001FF");
  }
}

// The chip programs one 128-byte page per record: with pages, each page
// goes as records of the record size from its start, the last one shorter,
// and every address is still written once, in order.
TEST(TransferRecords, WithPagesNoDataRecordCrossesAPage) {
  std::mt19937 random(3);
  for (unsigned recordSize : {1u, 16u, 20u, 43u}) {
    SCOPED_TRACE(recordSize);
    auto images = freshImages();
    for (std::size_t i = 0; i < 0x200; ++i) images.flash[i] = static_cast<std::uint8_t>(random());
    images.flashTop = 0x1FF;
    images.eepromTop = 0x0FF;
    TransferLayout layout{recordSize, 0x1FF, {}, FlashPageSize};
    const auto text = buildTransferRecords(images, layout);
    unsigned next = 0;  // the next flash address expected
    for (const auto& line : linesOf(text)) {
      const auto count = static_cast<unsigned>(std::stoul(line.substr(1, 2), nullptr, 16));
      const auto address = static_cast<unsigned>(std::stoul(line.substr(3, 4), nullptr, 16));
      if (count == 0 || line.substr(7, 2) != "00") continue;  // the end record, EEPROM
      EXPECT_EQ(address / FlashPageSize, (address + count - 1) / FlashPageSize) << line;
      EXPECT_EQ(address, next) << line;
      EXPECT_LE(count, recordSize) << line;
      next = address + count;
    }
    EXPECT_EQ(next, 0x201u);  // the checksum byte last
    auto loaded = freshImages();
    ASSERT_TRUE(loadHexText(text, loaded).ok);
    EXPECT_EQ(loaded.flash, images.flash);
    EXPECT_EQ(loaded.eeprom, images.eeprom);
  }
  // Record sizes that divide the page give the same records as without pages.
  auto a = freshImages();
  a.flashTop = 0x3FF;
  auto b = a;
  EXPECT_EQ(buildTransferRecords(a, {32, -1, {}}), buildTransferRecords(b, {32, -1, {}, FlashPageSize}));
  // 43 bytes: three records a page (43, 43, 42), the next page from its start.
  auto c = freshImages();
  c.flashTop = 0xFF;
  const auto lines = linesOf(buildTransferRecords(c, {43, -1, {}, FlashPageSize}));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[2].substr(0, 7), ":2A0056");
  EXPECT_EQ(lines[3].substr(0, 7), ":2B0080");
}

TEST(TransferRecords, WritesExactRecordsWithOscillatorAheadOfEeprom) {
  auto images = freshImages();
  images.flash[0] = 0x02;
  images.flash[1] = 0x00;
  images.flashTop = 2;  // 0002h never loaded: goes out as FFh
  images.eeprom[0] = 0xAB;
  images.eepromTop = 0;
  const auto text = buildTransferRecords(images, {2, -1, ":0100000216E7\r\n"});
  EXPECT_EQ(text,
            ":020000000200FC\r\n"
            ":01000200FFFE\r\n"
            ":0100000216E7\r\n"
            ":01000020AB34\r\n"
            ":00000001FF\r\n");

  // Without EEPROM data there is no oscillator record, and empty images give
  // only the end record.
  auto empty = freshImages();
  EXPECT_EQ(buildTransferRecords(empty, {16, -1, ":0100000216E7\r\n"}), ":00000001FF\r\n");
}

unsigned sumUpTo(const HexImages& images, std::int32_t last) {
  unsigned sum = 0;
  for (std::int32_t i = 0; i <= last; ++i) sum += images.flash[static_cast<std::size_t>(i)];
  return sum & 0xFF;
}

TEST(TransferRecords, ChecksumRecordMakesTheFlashSumToZero) {
  {  // above the loaded data: unloaded bytes count as FFh
    auto images = freshImages();
    for (std::size_t i = 0; i < 0x800; ++i) images.flash[i] = static_cast<std::uint8_t>(i * 7);
    images.flashTop = 0x7FF;
    const auto lines = linesOf(buildTransferRecords(images, {16, 0x0FFF, {}}));
    ASSERT_EQ(lines.size(), 0x80u + 2);
    EXPECT_EQ(lines[0x80].substr(0, 9), ":01100000");
    EXPECT_EQ(images.flashTop, 0x1000);
    EXPECT_EQ(sumUpTo(images, 0x1000), 0u);
  }
  {  // below the top: a second record for that address follows the data, top drops
    auto images = freshImages();
    for (std::size_t i = 0; i < 0x20; ++i) images.flash[i] = static_cast<std::uint8_t>(i);
    images.flashTop = 0x1F;
    const auto lines = linesOf(buildTransferRecords(images, {16, 0x0004, {}}));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].substr(0, 9), ":01000500");
    EXPECT_EQ(images.flashTop, 5);
    EXPECT_EQ(sumUpTo(images, 5), 0u);
  }
  {  // no data at all: the record covers FFh bytes only
    auto images = freshImages();
    const auto text = buildTransferRecords(images, {16, 0x0001, {}});
    // FFh + FFh = 1FEh -> checksum byte 02h at 0002h
    EXPECT_EQ(text, ":0100020002FB\r\n:00000001FF\r\n");
    EXPECT_EQ(images.flash[2], 0x02);
    EXPECT_EQ(images.flashTop, 2);
  }
}

TEST(TransferRecords, RefusesLayoutsTheImagesCannotHold) {
  auto images = freshImages();
  EXPECT_THROW(buildTransferRecords(images, {0, -1, {}}), std::invalid_argument);
  EXPECT_THROW(buildTransferRecords(images, {44, -1, {}}), std::invalid_argument);
  EXPECT_THROW(buildTransferRecords(images, {16, 0xFFFF, {}}), std::invalid_argument);
  EXPECT_NO_THROW(buildTransferRecords(images, {16, 0xFFFE, {}}));
}

TEST(TransferRecords, LoadingTheRecordsGivesTheSameImages) {
  std::mt19937 random(7);
  for (unsigned recordSize : {1u, 16u, 43u}) {
    auto images = freshImages();
    for (auto& b : images.flash) b = static_cast<std::uint8_t>(random());
    for (auto& b : images.eeprom) b = static_cast<std::uint8_t>(random());
    images.flashTop = 0xFFFF;
    images.eepromTop = 0x7FF;
    const auto text = buildTransferRecords(images, {recordSize, -1, ":0100000216E7\r\n"});

    auto loaded = freshImages();
    const auto result = loadHexText(text, loaded);
    ASSERT_TRUE(result.ok) << recordSize;
    EXPECT_EQ(loaded.flash, images.flash) << recordSize;
    EXPECT_EQ(loaded.eeprom, images.eeprom) << recordSize;
    EXPECT_EQ(loaded.flashTop, 0xFFFF);
    EXPECT_EQ(loaded.eepromTop, 0x7FF);
  }
}

}  // namespace
}  // namespace vestral
