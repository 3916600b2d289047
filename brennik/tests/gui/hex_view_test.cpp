/*
 * Tests the hex model and the hex view window on whole chip images. It covers a 512 KB image laid
 * out in rows of sixteen bytes plus a text column, searching with wrap-around, parsing typed bytes
 * and addresses, and marking the bytes that differ from a file. It also covers the window's go-to,
 * find, stepping through differences, and saving. Images come from `counting`, whose byte changes
 * from one offset to the next, so an offset read back from the wrong place is likely to show up as
 * a wrong value.
 */
#include <gtest/gtest.h>

#include <QTableView>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "brennik/gui/hex_view/hex_model.h"
#include "brennik/gui/hex_view/hex_view_window.h"
#include "testsupport/temp_dir.h"

namespace brennik::gui {
namespace {

// 512 × 1024 = 524288 bytes, which is 32768 rows of sixteen, the last starting at 7FFF0h.
constexpr std::size_t ChipSize = 512 * 1024;

std::vector<std::uint8_t> counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  // Only the low 8 bits of i*7 + i/256 are kept. For example, at i = 256 the sum is 1792 + 1 =
  // 701h, so the byte is 01h.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  return bytes;
}

QString shown(const HexModel& model, int row, int column, int role = Qt::DisplayRole) {
  return model.data(model.index(row, column), role).toString();
}

TEST(HexModelTest, RowsAndTextsAtBothEndsOfA512KChip) {
  auto bytes = counting(ChipSize);
  bytes[0] = 'H';
  bytes[1] = 'i';
  bytes[2] = 0x00;
  bytes[ChipSize - 1] = 0xFF;
  HexModel model;
  model.setBytes(bytes);
  ASSERT_EQ(model.rowCount(), 32768);
  // The sixteen byte columns plus the text column make seventeen.
  EXPECT_EQ(model.columnCount(), 17);
  EXPECT_EQ(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), "00000");
  EXPECT_EQ(model.headerData(32767, Qt::Vertical, Qt::DisplayRole).toString(), "7FFF0");
  EXPECT_EQ(model.headerData(15, Qt::Horizontal, Qt::DisplayRole).toString(), "F");
  EXPECT_EQ(shown(model, 0, 0), "48");
  EXPECT_EQ(shown(model, 0, 2), "00");
  // The zero byte shows as `.` in the text column, after the printable H and i.
  EXPECT_TRUE(shown(model, 0, HexModel::TextColumn).startsWith("Hi."));
  EXPECT_EQ(shown(model, 32767, 15), "FF");
  // A full row's text column has one character per byte.
  EXPECT_EQ(shown(model, 32767, HexModel::TextColumn).size(), 16);
  EXPECT_EQ(model.indexOf(ChipSize - 1), model.index(32767, 15));
  // The offset one past the last byte has no index.
  EXPECT_FALSE(model.indexOf(ChipSize).isValid());
  // With no file given there is nothing to mark, so no background is set.
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::BackgroundRole).isValid());

  // A size that is not a multiple of sixteen leaves the last row short.
  model.setBytes(std::vector<std::uint8_t>(20, 0x41));
  // Twenty bytes make one full row and a row of four. In row 1, column 3 is byte 19, and column 4
  // lies past the end, so it is empty.
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(shown(model, 1, 3), "41");
  EXPECT_EQ(shown(model, 1, 4), "");
  EXPECT_EQ(shown(model, 1, HexModel::TextColumn), "AAAA");
}

TEST(HexModelTest, FindsBytesForwardThenFromTheStart) {
  std::vector<std::uint8_t> bytes(64, 0xFF);
  bytes[10] = 0xDE, bytes[11] = 0xAD;
  bytes[62] = 0xDE, bytes[63] = 0xAD;
  HexModel model;
  model.setBytes(bytes);
  const std::vector<std::uint8_t> needle{0xDE, 0xAD};
  EXPECT_EQ(model.find(needle, 0), 10u);
  // From 11, the match at 10 is passed over and the one at 62 is found.
  EXPECT_EQ(model.find(needle, 11), 62u);
  // No match starts at or after 63, so the search goes on from the start and finds 10.
  EXPECT_EQ(model.find(needle, 63), 10u);  // wrapped
  EXPECT_EQ(model.find(std::vector<std::uint8_t>{0x12}, 0), std::nullopt);
  // A needle longer than the data, or an empty one, finds nothing.
  EXPECT_EQ(model.find(std::vector<std::uint8_t>(65, 0xFF), 0), std::nullopt);
  EXPECT_EQ(model.find({}, 0), std::nullopt);
}

TEST(HexModelTest, ParsesBytesAndAddresses) {
  using Bytes = std::vector<std::uint8_t>;
  EXPECT_EQ(ParseHexBytes("DE AD be ef"), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_EQ(ParseHexBytes("deadBEEF"), (Bytes{0xDE, 0xAD, 0xBE, 0xEF}));
  // 0x prefixes and commas between bytes are accepted.
  EXPECT_EQ(ParseHexBytes("0xDE, 0x0A"), (Bytes{0xDE, 0x0A}));
  // Refused: empty text, an odd number of digits, non-hex letters, a sign, and a lone half byte
  // after a full one.
  for (const char* bad : {"", "ABC", "GG", "+1", "DE A"}) EXPECT_EQ(ParseHexBytes(bad), std::nullopt) << bad;
  EXPECT_EQ(ParseAddress("7FFF0"), 0x7FFF0u);
  EXPECT_EQ(ParseAddress(" 0x10 "), 0x10u);
  EXPECT_EQ(ParseAddress("$1f"), 0x1Fu);
  // Refused: empty text, a bare prefix, letters that are not hex, a sign, and a nine-digit
  // address.
  for (const char* bad : {"", "0x", "xyz", "-1", "123456789"}) EXPECT_EQ(ParseAddress(bad), std::nullopt) << bad;
}

TEST(HexModelTest, MarksTheBytesThatDifferFromTheFile) {
  auto chip = counting(4096);
  auto file = chip;
  // One bit is flipped in each of two bytes, so exactly these two offsets differ.
  file[5] ^= 0x01;
  file[4000] ^= 0x80;
  HexModel model;
  model.setBytes(chip, file);
  ASSERT_EQ(model.differences(), (std::vector<std::size_t>{5, 4000}));
  EXPECT_TRUE(model.data(model.indexOf(5), Qt::BackgroundRole).isValid());
  EXPECT_FALSE(model.data(model.indexOf(6), Qt::BackgroundRole).isValid());
  EXPECT_TRUE(model.data(model.indexOf(4000), Qt::ToolTipRole).toString().contains("в файле"));
  EXPECT_EQ(model.nextDifference(5), 4000u);
  // nextDifference and previousDifference look strictly after or before the given offset and do
  // not wrap.
  EXPECT_EQ(model.nextDifference(4000), std::nullopt);
  EXPECT_EQ(model.previousDifference(4000), 5u);
  EXPECT_EQ(model.previousDifference(5), std::nullopt);

  // A shorter file: every byte past its end counts as different.
  model.setBytes(std::vector<std::uint8_t>(20, 1), std::vector<std::uint8_t>(18, 1));
  EXPECT_EQ(model.differences(), (std::vector<std::size_t>{18, 19}));
}

TEST(HexViewWindowTest, GoesToFindsAndStepsThroughDifferences) {
  auto chip = counting(ChipSize);
  const char text[] = "Brennik";
  // The text is copied without its terminating zero, so only the seven letters land at 40000h.
  std::copy(std::begin(text), std::end(text) - 1, chip.begin() + 0x40000);
  auto file = chip;
  file[0x100] ^= 0xFF;
  file[0x7FFFF] ^= 0x01;
  HexViewWindow window("test", chip, file);
  window.show();

  EXPECT_TRUE(window.goTo("7fff0"));
  EXPECT_EQ(window.currentOffset(), 0x7FFF0u);
  // 80000h is one past the last offset 7FFFFh, so it is refused and the position stays where it
  // was.
  EXPECT_FALSE(window.goTo("80000"));
  EXPECT_EQ(window.currentOffset(), 0x7FFF0u);
  EXPECT_FALSE(window.goTo("nonsense"));

  EXPECT_TRUE(window.findNext("Brennik", true));
  EXPECT_EQ(window.currentOffset(), 0x40000u);
  // With false, the query "zz" is not found, and the note mentions hex, since zz is not hex
  // digits.
  EXPECT_FALSE(window.findNext("zz", false));
  EXPECT_TRUE(window.note().contains(QString::fromUtf8("16-ричной")));

  // Starting at offset 0 makes the first step land on the earlier difference, 100h.
  ASSERT_TRUE(window.goTo("0"));
  EXPECT_TRUE(window.nextDifference());
  EXPECT_EQ(window.currentOffset(), 0x100u);
  EXPECT_TRUE(window.nextDifference());
  EXPECT_EQ(window.currentOffset(), 0x7FFFFu);
  EXPECT_FALSE(window.nextDifference());
  EXPECT_TRUE(window.previousDifference());
  EXPECT_EQ(window.currentOffset(), 0x100u);
  EXPECT_TRUE(window.view()->currentIndex().isValid());
}

TEST(HexViewWindowTest, SavesWhatItShowsOnlyToANewFile) {
  testsupport::TempDir dir;
  const auto chip = counting(8192);
  HexViewWindow window("test", chip);
  const auto fresh = dir / "chip.bin";
  ASSERT_TRUE(window.saveTo(QString::fromStdString(fresh.string())));
  std::ifstream in(fresh, std::ios::binary);
  EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}), chip);

  const auto taken = dir / "taken.bin";
  std::ofstream(taken) << "mine";
  // An existing file is refused, left at its four bytes, and named in the note.
  EXPECT_FALSE(window.saveTo(QString::fromStdString(taken.string())));
  EXPECT_TRUE(window.note().contains("существует"));
  EXPECT_EQ(std::filesystem::file_size(taken), 4u);
}

}  // namespace
}  // namespace brennik::gui
