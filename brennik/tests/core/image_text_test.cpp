// Chip images as Intel HEX and S-record text: what a file gives, every
// refusal with its line, what is written, and how a format is chosen.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "brennik/core/image_format.h"
#include "brennik/core/image_text.h"

namespace brennik {
namespace {

// Fills the bytes with 0, 1, 2 and so on, and the uint8_t wraps, so byte i is i mod 256 and each
// record gets its own bytes to compare.
std::vector<std::uint8_t> counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

// Each case places the data bytes AA BB once, and the rest of the chip must come back as 0xFF, so
// a reader that zero-fills or shifts data fails. An Intel HEX checksum is the two's complement of
// the byte sum: 02+10+AA+BB = 177h, low byte 77h, so 89h. A type 02 record sets the base to
// value×16, so 0010h gives 100h, plus offset 1 is 101h. A type 04 record sets the upper 16 bits,
// so 0001h gives 10000h, plus 2.
TEST(ImageText, GapsStayErasedAndBasesPlaceData) {
  struct Case {
    const char* what;
    TextImage (*read)(std::string_view, std::size_t);
    std::string text;
    std::size_t chipSize;
    std::uint32_t at;  // where the data AA BB lands
  };
  // An S-record checksum is the ones' complement of the low byte of count, address and data:
  // 05+20+AA+BB = 18Ah, so 75h. The S2 case has no end record and is still accepted, while Intel
  // HEX refuses a file without its end record.
  const Case cases[] = {
      {"HEX at 10h", ReadIntelHex, ":02001000AABB89\n:00000001FF\n", 256, 0x10},
      {"HEX segment base", ReadIntelHex, ":020000020010EC\n:02000100AABB98\n:00000001FF\n", 512, 0x101},
      {"HEX linear base, CR LF, Ctrl-Z", ReadIntelHex, ":020000040001F9\r\n:02000200AABB97\r\n:00000001FF\r\n\x1A",
       0x20000, 0x10002},
      {"HEX start record ignored", ReadIntelHex, ":0400000500000000F7\n:02000000AABB99\n:00000001FF\n", 16, 0},
      {"S1 with header, count, end", ReadSRecord, "S00600004844521B\nS1050020AABB75\nS5030001FB\nS9030000FC\n", 256,
       0x20},
      {"S2 without end", ReadSRecord, "S206010000AABB93\n", 0x20000, 0x10000},
      {"S3 lower case", ReadSRecord, "S30700000030aabb63\nS70500000000FA\n", 64, 0x30},
  };
  for (const Case& c : cases) {
    const TextImage image = c.read(c.text, c.chipSize);
    // The streamed message is built only when the assertion fails, so fault->line is read only
    // when fault holds a value.
    ASSERT_FALSE(image.fault) << c.what << ": line " << image.fault->line;
    ASSERT_EQ(image.bytes.size(), c.chipSize) << c.what;
    EXPECT_EQ(image.dataBytes, 2u) << c.what;
    std::vector<std::uint8_t> expected(c.chipSize, 0xFF);
    expected[c.at] = 0xAA;
    expected[c.at + 1] = 0xBB;
    EXPECT_EQ(image.bytes, expected) << c.what;
  }
}

TEST(ImageText, FaultsAreRefusedWithTheirLine) {
  struct Case {
    const char* what;
    TextImage (*read)(std::string_view, std::size_t);
    std::string text;
    ImageFaultKind kind;
    std::size_t line;
    std::uint64_t address = 0;
  };
  using K = ImageFaultKind;
  // A count byte that disagrees with the record's length is a BadRecord, not a checksum fault. An
  // S5 count must equal the number of data records before it.
  const Case cases[] = {
      {"HEX checksum", ReadIntelHex, ":00000001FF\n", K::NoData, 0},
      {"HEX bad checksum", ReadIntelHex, "\n:02000000AABB98\n:00000001FF\n", K::BadChecksum, 2},
      {"HEX no mark", ReadIntelHex, "02000000AABB99\n:00000001FF\n", K::BadRecord, 1},
      {"HEX odd digit", ReadIntelHex, ":02000000AABB990\n:00000001FF\n", K::BadRecord, 1},
      {"HEX not a digit", ReadIntelHex, ":02000000AAXB99\n:00000001FF\n", K::BadRecord, 1},
      {"HEX shorter than its count", ReadIntelHex, ":03000000AABB98\n:00000001FF\n", K::BadRecord, 1},
      {"HEX longer than its count", ReadIntelHex, ":01000000AABB9A\n:00000001FF\n", K::BadRecord, 1},
      {"HEX unknown type", ReadIntelHex, ":02000006AABB93\n:00000001FF\n", K::BadRecord, 1},
      {"HEX end with data", ReadIntelHex, ":02000000AABB99\n:01000001AA54\n", K::BadRecord, 2},
      {"HEX beyond the chip", ReadIntelHex, ":020100000102FA\n:00000001FF\n", K::BeyondChip, 1, 0x100},
      {"HEX across the chip's end", ReadIntelHex, ":0200FF000102FC\n:00000001FF\n", K::BeyondChip, 1, 0x100},
      {"HEX beyond by a base", ReadIntelHex, ":020000040001F9\n:02000000AABB99\n:00000001FF\n", K::BeyondChip, 2,
       0x10000},
      {"HEX overlap", ReadIntelHex, ":02000000AABB99\n:020001001122CA\n:00000001FF\n", K::Overlap, 2, 1},
      {"HEX after the end", ReadIntelHex, ":02000000AABB99\n:00000001FF\n:0200100011229A\n", K::AfterEnd, 3},
      {"HEX cut short", ReadIntelHex, ":02000000AABB99\n", K::NoEnd, 2},
      {"S bad checksum", ReadSRecord, "S1050020AABB76\n", K::BadChecksum, 1},
      {"S count byte wrong", ReadSRecord, "S1060020AABB74\n", K::BadRecord, 1},
      {"S unknown type", ReadSRecord, "S4050020AABB75\n", K::BadRecord, 1},
      {"S not a record", ReadSRecord, "X1050020AABB75\n", K::BadRecord, 1},
      {"S wrong count", ReadSRecord, "S1050020AABB75\nS5030002FA\n", K::WrongCount, 2},
      {"S beyond the chip", ReadSRecord, "S1050100AABB94\n", K::BeyondChip, 1, 0x100},
      {"S overlap", ReadSRecord, "S1050020AABB75\nS1050021AABB74\n", K::Overlap, 2, 0x21},
      {"S after the end", ReadSRecord, "S1050020AABB75\nS9030000FC\nS1050030AABB65\n", K::AfterEnd, 3},
      {"S header only", ReadSRecord, "S00600004844521B\n", K::NoData, 0},
  };
  for (const Case& c : cases) {
    const TextImage image = c.read(c.text, 256);
    ASSERT_TRUE(image.fault) << c.what;
    EXPECT_EQ(image.fault->kind, c.kind) << c.what;
    EXPECT_EQ(image.fault->line, c.line) << c.what;
    EXPECT_EQ(image.fault->address, c.address) << c.what;
  }
}

// Records carry 16 bytes each. The Intel HEX output opens with a type 04 base record even though
// the base is zero. The S-record output adds a header record, an S5 count of 2 and an S9 end with
// start address 0.
TEST(ImageText, WrittenFilesAreThoseSrecCatWrites) {
  // srec_cat b32.bin -binary -o - -intel -output_block_size=16, and
  // -motorola -output_block_size=16 -header=HDR -execution-start-address=0
  const auto image = counting(32);
  EXPECT_EQ(WriteIntelHex(image, 16),
            ":020000040000FA\n:10000000000102030405060708090A0B0C0D0E0F78\n"
            ":10001000101112131415161718191A1B1C1D1E1F68\n:00000001FF\n");
  EXPECT_EQ(WriteSRecord(image, 16),
            "S00600004844521B\nS1130000000102030405060708090A0B0C0D0E0F74\n"
            "S1130010101112131415161718191A1B1C1D1E1F64\nS5030002FA\nS9030000FC\n");
}

// 0x20000 bytes do not fit 16-bit addresses. Intel HEX therefore needs a type 04 record of 0001h
// once addresses reach 10000h. S-records switch to S2 with 24-bit addresses and end with an S5
// count of 1000h (20000h / 32 = 4096 records) and an S8 end.
TEST(ImageText, LargeImagesTakeBaseRecordsAndWiderAddresses) {
  const auto image = counting(0x20000);
  const std::string hex = WriteIntelHex(image, 32);
  const std::size_t base = hex.find("\n:020000040001F9\n:20000000000102");
  ASSERT_NE(base, std::string::npos);
  // base points at the newline ending the previous record, so searching back from base-1 finds
  // that record's start. Its first 9 characters give count 20h at FFE0h, which ends exactly at
  // FFFFh.
  EXPECT_EQ(hex.substr(hex.rfind('\n', base - 1) + 1, 9), ":20FFE000") << "the record before the base ends at FFFFh";

  const std::string s28 = WriteSRecord(image, 32);
  EXPECT_TRUE(s28.ends_with("S5031000EC\nS804000000FB\n")) << s28.substr(s28.size() - 40);
  EXPECT_NE(s28.find("\nS2240000000001"), std::string::npos);
  // Both texts must read back into the very same bytes, which also checks that base and S2
  // addresses are decoded as they were written.
  for (const TextImage& back : {ReadIntelHex(hex, image.size()), ReadSRecord(s28, image.size())}) {
    ASSERT_FALSE(back.fault);
    EXPECT_EQ(back.bytes, image);
  }
}

// A format name must be ihex, srec or bin, and hex alone is refused. Extensions match without
// regard to case and only in the last path part, so dir.s19/A.IHX is Intel HEX and dir.hex/image
// has none. A name that is only .hex has no extension.
TEST(ImageFormat, ChosenByNameExtensionAndContent) {
  EXPECT_EQ(ImageFormatByName("ihex"), ImageFormat::IntelHex);
  EXPECT_EQ(ImageFormatByName("srec"), ImageFormat::SRecord);
  EXPECT_EQ(ImageFormatByName("bin"), ImageFormat::Binary);
  EXPECT_EQ(ImageFormatByName("hex"), std::nullopt);
  const std::pair<const char*, std::optional<ImageFormat>> extensions[] = {
      {"a.hex", ImageFormat::IntelHex}, {"dir.s19/A.IHX", ImageFormat::IntelHex}, {"a.s19", ImageFormat::SRecord},
      {"a.S28", ImageFormat::SRecord},  {"a.s37", ImageFormat::SRecord},           {"a.srec", ImageFormat::SRecord},
      {"a.mot", ImageFormat::SRecord},  {"a.bin", ImageFormat::Binary},            {"a.rom", std::nullopt},
      {".hex", std::nullopt},           {"dir.hex/image", std::nullopt}};
  for (const auto& [name, format] : extensions) EXPECT_EQ(ImageFormatByExtension(name), format) << name;
  const auto content = [](std::string_view text) {
    return ImageFormatByContent({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  // Leading line breaks are skipped before the first character is judged. A colon followed by raw
  // bytes, arbitrary text and empty input all fall back to binary.
  EXPECT_EQ(content("\r\n:10000000"), ImageFormat::IntelHex);
  EXPECT_EQ(content("S00600004844521B\n"), ImageFormat::SRecord);
  EXPECT_EQ(content(std::string_view(":\x00\x01", 3)), ImageFormat::Binary);
  EXPECT_EQ(content("\xFF\xFF"), ImageFormat::Binary);
  EXPECT_EQ(content("Some text"), ImageFormat::Binary);
  EXPECT_EQ(content(""), ImageFormat::Binary);
}

}  // namespace
}  // namespace brennik
