/*
 * Checks the pure helpers that identify a programmer on USB. These are the decimal search text for
 * ids, the device path built from ids and bus location, the substring match on that path, the
 * exact manufacturer match, and the decoding of a string descriptor into UTF-8.
 */
#include "brennik/platform/usb/device_identity.h"

#include <gtest/gtest.h>

namespace brennik::usb {
namespace {

TEST(SearchText, PadsDecimalToFourDigitsAndKeepsLongNumbersWhole) {
  // Numbers shorter than four digits are zero-padded in decimal, not hex, so 12 becomes "0012",
  // and 123456 keeps all six digits.
  EXPECT_EQ(searchText("vid_", 12), "vid_0012");
  EXPECT_EQ(searchText("pid_", 345), "pid_0345");
  EXPECT_EQ(searchText("vid_", 1992), "vid_1992");
  EXPECT_EQ(searchText("pid_", 0), "pid_0000");
  EXPECT_EQ(searchText("vid_", 123456), "vid_123456");
}

TEST(DevicePath, SpellsIdsAsLowerCaseHexAndTellsTwoProgrammersApart) {
  UsbLocation a{0x1992, 0x1995, 1, {1, 4}};
  UsbLocation b{0x1992, 0x1995, 1, {1, 3}};
  std::string path = devicePathText(a, kInterfaceClass);
  // The ids appear as four lowercase hex digits, the bus as three decimal digits after "b", and
  // the port chain as dot-joined numbers after "p".
  EXPECT_EQ(path, "\\\\?\\usb#vid_1992&pid_1995#b001&p1.4#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}");
  // The two locations differ only in their last port, 4 against 3, and that alone must change the
  // path.
  EXPECT_NE(path, devicePathText(b, kInterfaceClass));
  // Uppercase ids 0xABCD and 0x00EF come out as "abcd" and "00ef", and bus 2 becomes "b002".
  EXPECT_NE(devicePathText(UsbLocation{0xABCD, 0x00EF, 2, {7}}, kInterfaceClass).find("vid_abcd&pid_00ef#b002&p7#"),
            std::string::npos);
  // The pipe number is appended with two digits, so 3 becomes "PIPE03".
  EXPECT_EQ(pipePath(path, 3), path + "\\PIPE03");
}

TEST(DevicePath, MatchesOnlyWhenBothSearchTextsAppearWithTheirCase) {
  struct Case {
    const char* path;
    bool matches;
  };
  const Case cases[] = {
      {"\\\\?\\usb#vid_1992&pid_1995#b001&p1#{c}", true},
      {"\\\\?\\usb#VID_1992&PID_1995#b001&p1#{c}", false},  // another spelling is another device
      {"\\\\?\\usb#vid_1992&pid_1996#b001&p1#{c}", false},
      {"\\\\?\\usb#vid_1993&pid_1995#b001&p1#{c}", false},
      {"\\\\?\\usb#vid_0001&pid_0002#vid_1992&pid_1995", true},  // a plain substring test, anywhere
  };
  // The match is a case-sensitive substring test for both texts, so ids found anywhere in the path
  // count.
  for (const Case& c : cases) EXPECT_EQ(pathMatches(c.path, "vid_1992", "pid_1995"), c.matches) << c.path;
}

TEST(Manufacturer, MustMatchWholeAndWithItsCase) {
  EXPECT_TRUE(manufacturerMatches("Zentravik", kManufacturer));
  for (const char* other : {"zentravik", "ZENTRAVIK", "Zentravik ", " Zentravik", "Zentravi", ""})
    EXPECT_FALSE(manufacturerMatches(other, kManufacturer)) << '"' << other << '"';
}

TEST(StringDescriptor, DecodesUtf16AndRejectsWhatIsNotOne) {
  const std::vector<std::uint8_t> ascii{8, 3, 'Z', 0, 'e', 0, 'n', 0};
  EXPECT_EQ(decodeStringDescriptor(ascii), "Zen");
  const std::vector<std::uint8_t> cyrillic{6, 3, 0x1F, 0x04, 0x40, 0x04};  // "Пр"
  EXPECT_EQ(decodeStringDescriptor(cyrillic), "\xD0\x9F\xD1\x80");
  const std::vector<std::uint8_t> pair{6, 3, 0x3D, 0xD8, 0x00, 0xDE};  // U+1F600
  EXPECT_EQ(decodeStringDescriptor(pair), "\xF0\x9F\x98\x80");
  const std::vector<std::uint8_t> lone{4, 3, 0x00, 0xDC};
  // A lone surrogate is not dropped: it yields the fixed three-byte sequence checked here.
  EXPECT_EQ(decodeStringDescriptor(lone), "\xEF\xBF\xBD");
  // bLength longer than what arrived: only what arrived is read.
  const std::vector<std::uint8_t> cut{40, 3, 'A', 0, 'B'};
  // Bytes 'A',0 make one unit; the trailing odd byte 'B' has no pair and is ignored.
  EXPECT_EQ(decodeStringDescriptor(cut), "A");
  // Descriptor type 2 is not the string type 3, so nothing is decoded.
  EXPECT_EQ(decodeStringDescriptor(std::vector<std::uint8_t>{4, 2, 'A', 0}), "");  // not a string descriptor
  EXPECT_EQ(decodeStringDescriptor(std::vector<std::uint8_t>{}), "");
}

}  // namespace
}  // namespace brennik::usb
