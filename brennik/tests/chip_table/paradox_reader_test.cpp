// Reading Paradox tables field by field in their text forms: tables written
// by our writer (pxlib) and tables laid out by hand as other tools do.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "brennik/platform/chip_table/paradox_chip_table.h"
#include "brennik/platform/chip_table/paradox_table_writer.h"
#include "brennik/platform/chip_table/read_chip_table_file.h"
#include "hand_made_table.h"
#include "testsupport/temp_dir.h"

namespace brennik::chip_table {
namespace {

using test::Bytes;

// Gives each test its own temporary directory; path() turns a file name into a full path inside
// it.
class ParadoxReaderTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  testsupport::TempDir dir_;
};

// Writes one row of values and one all-null row through the writer, then reads both back as text.
// Numbers print in full digits without an exponent (1e20 reads as twenty-one digits), and every
// null field reads as an empty string.
TEST_F(ParadoxReaderTest, EveryFieldTypeReadsInItsTextFormAndNullsAsEmpty) {
  struct Case {
    ParadoxFieldSpec spec;
    std::string written;
    std::string read;
  };
  const std::vector<Case> cases = {
      {{"AlphaCode", ParadoxType::Alpha, 8}, "$FC00", "$FC00"},
      {{"ShortPlus", ParadoxType::Short, 0}, "133", "133"},
      {{"ShortMinus", ParadoxType::Short, 0}, "-5", "-5"},
      {{"ShortZero", ParadoxType::Short, 0}, "0", "0"},
      {{"LongBig", ParadoxType::Long, 0}, "70000", "70000"},
      {{"LongMinus", ParadoxType::Long, 0}, "-2147483647", "-2147483647"},
      {{"NumberWhole", ParadoxType::Number, 0}, "64512", "64512"},
      {{"NumberMinus", ParadoxType::Number, 0}, "-4", "-4"},
      {{"NumberZero", ParadoxType::Number, 0}, "0", "0"},
      {{"NumberFraction", ParadoxType::Number, 0}, "1.5", "1.5"},
      {{"NumberHuge", ParadoxType::Number, 0}, "1e20", "100000000000000000000"},
      {{"Money", ParadoxType::Currency, 0}, "12.25", "12.25"},
      {{"Yes", ParadoxType::Logical, 0}, "True", "True"},
      {{"No", ParadoxType::Logical, 0}, "False", "False"},
  };
  std::vector<ParadoxFieldSpec> fields;
  ParadoxRow values;
  ParadoxRow nulls;
  for (const Case& c : cases) {
    fields.push_back(c.spec);
    values.push_back(c.written);
    nulls.push_back(std::nullopt);
  }
  // records[0] holds the written values and records[1] the nulls.
  writeParadoxTable(path("types.db"), fields, {values, nulls});

  const ChipTableContents table = readChipTableFile(path("types.db"));
  ASSERT_EQ(table.records.size(), 2u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(table.records[0][i], cases[i].read) << cases[i].spec.name;
    EXPECT_EQ(table.records[1][i], "") << "NULL " << cases[i].spec.name;
  }
}

TEST_F(ParadoxReaderTest, CyrillicNamesComeBackAsUtf8AndLongTextsAreCut) {
  // The seven-letter Cyrillic name fills a 7-byte field exactly because each letter takes one
  // Windows-1251 byte, and the 4-byte field keeps only the first four characters.
  const std::vector<ParadoxFieldSpec> fields = {{"Name", ParadoxType::Alpha, 7}, {"Имя", ParadoxType::Alpha, 4}};
  writeParadoxTable(path("names.db"), fields, {{"К573РФ6", "ПЗУ-длинное"}});

  ParadoxChipTable table(path("names.db"));
  const auto cursor = table.open();
  EXPECT_EQ(cursor->field("Name"), "К573РФ6");
  EXPECT_EQ(cursor->field("Имя"), "ПЗУ-");  // cut to the field's four bytes

  // Text with no Windows-1251 form makes the writer throw instead of storing it.
  EXPECT_THROW(writeParadoxTable(path("bad.db"), fields, {{"emoji \xF0\x9F\x98\x80", ""}}), std::runtime_error);
}

// Lookup is case-sensitive. A field that does not exist gives nullopt, unlike a null field, which
// gives an empty string.
TEST_F(ParadoxReaderTest, FieldsAreFoundByExactNameOnly) {
  writeParadoxTable(path("t.db"), {{"Code", ParadoxType::Alpha, 4}}, {{"1F5D"}});
  ParadoxChipTable table(path("t.db"));
  const auto cursor = table.open();
  EXPECT_EQ(cursor->field("Code"), "1F5D");
  EXPECT_EQ(cursor->field("code"), std::nullopt);
  EXPECT_EQ(cursor->field("tErase"), std::nullopt);
}

// In an empty table, empty() and atLast() are both true and next() does not throw. A declared
// field still reads as "" while an undeclared one gives nullopt, so the field list stays known.
TEST_F(ParadoxReaderTest, EmptyTableHasNoRecordButKnowsItsFields) {
  writeParadoxTable(path("empty.db"), {{"Code", ParadoxType::Alpha, 4}, {"Type", ParadoxType::Long, 0}}, {});
  ParadoxChipTable table(path("empty.db"));
  const auto cursor = table.open();
  EXPECT_TRUE(cursor->empty());
  EXPECT_TRUE(cursor->atLast());
  cursor->next();
  EXPECT_EQ(cursor->field("Code"), "");
  EXPECT_EQ(cursor->field("Size"), std::nullopt);
}

TEST_F(ParadoxReaderTest, CursorWalksEveryRecordAndStaysOnTheLast) {
  std::vector<ParadoxRow> rows;
  // 300 rows are enough to fill more than one block, so the walk crosses block links.
  for (int i = 0; i < 300; ++i) rows.push_back({std::to_string(i)});  // several blocks
  writeParadoxTable(path("many.db"), {{"N", ParadoxType::Short, 0}}, rows);

  ParadoxChipTable table(path("many.db"));
  const auto cursor = table.open();
  ASSERT_FALSE(cursor->empty());
  int seen = 0;
  // The loop stops on the last record without reading it, so it counts 299 steps. The next() after
  // it keeps the cursor on record 299.
  while (!cursor->atLast()) {
    EXPECT_EQ(cursor->field("N"), std::to_string(seen));
    cursor->next();
    ++seen;
  }
  EXPECT_EQ(seen, 299);
  cursor->next();
  EXPECT_EQ(cursor->field("N"), "299");
}

// Cursors share no position: moving the first one leaves the second one on record 1.
TEST_F(ParadoxReaderTest, EachOpenIsAFreshCursorOnTheFirstRecord) {
  writeParadoxTable(path("t.db"), {{"Code", ParadoxType::Alpha, 4}}, {{"0001"}, {"0002"}});
  ParadoxChipTable table(path("t.db"));
  auto first = table.open();
  first->next();
  auto second = table.open();
  EXPECT_EQ(first->field("Code"), "0002");
  EXPECT_EQ(second->field("Code"), "0001");
}

// Counts entries in /proc/self/fd, which makes this test Linux-only. The iterator's own descriptor
// is counted in every call alike, so differences between calls count only the table's file.
std::size_t openDescriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator()));
}

TEST_F(ParadoxReaderTest, TheFileIsClosedWithTheCursorAndOnEveryFailure) {
  writeParadoxTable(path("t.db"), {{"Code", ParadoxType::Alpha, 4}}, {{"0001"}});
  // 3000 bytes of 0x55 are not a table. Each of the three failed opens below must leave no
  // descriptor behind.
  test::writeBytes(dir_ / "bad.db", Bytes(3000, 0x55));
  const std::size_t before = openDescriptors();
  {
    ParadoxChipTable table(path("t.db"));
    const auto cursor = table.open();
    EXPECT_EQ(openDescriptors(), before + 1);
  }
  EXPECT_EQ(openDescriptors(), before);
  ParadoxChipTable bad(path("bad.db"));
  for (int i = 0; i < 3; ++i) EXPECT_THROW(bad.open(), ChipTableError);
  EXPECT_EQ(openDescriptors(), before);
}

// A table as another tool leaves it: older header, our fields in another
// order and of other types, the number fields stored as doubles and as
// text, Windows-1251 names, and blocks chained out of file order.
TEST_F(ParadoxReaderTest, ReadsAHandMadeTableOfAnotherTool) {
  // Three header versions, which per buildTable differ in where the field list starts and how wide
  // the table name is.
  for (const int version : {4, 9, 12}) {
    test::HandTable made;
    made.version = version;
    made.blockKb = 1;
    made.recordsPerBlock = 2;
    // The chain's blocks sit at file positions 3, 1 and 2, so records 1-2 are in the file's last
    // block and records 5 follows at position 2.
    made.filePositions = {3, 1, 2};
    // Type is stored as a double (0x06) and tErase as a short (0x03), while tWrite, Name, Code and
    // Size are Alpha text, all in an order the reader must resolve by name.
    made.fields = {test::handField("Type", 0x06, 8), test::handField("tWrite", 0x01, 3),
                   test::handField("Name", 0x01, 10), test::handField("tErase", 0x03, 2),
                   test::handField("Code", 0x01, 4), test::handField("Size", 0x01, 4)};
    const auto record = [](double type, const std::string& write, const std::string& name, const Bytes& erase,
                           const std::string& code, const std::string& size) {
      return test::concat({test::doubleBytes(type), test::alphaBytes(write, 3), test::alphaBytes(name, 10), erase,
                           test::alphaBytes(code, 4), test::alphaBytes(size, 4)});
    };
    // The third record gives its name as Windows-1251 bytes and expects it back as UTF-8, and its
    // null tErase reads as empty. The fourth record is null everywhere except Name and Code.
    made.records = {
        record(255, "2", "Am27C64", test::shortBytes(0), "0115", "64K"),
        record(64512, "", "AT29C512", test::shortBytes(133), "1F5D", "512K"),
        record(70000, "130", "\xCA\x35\x37\x33\xD0\xD4\x36", test::nullBytes(2), "C001", "8M"),
        test::concat({test::nullBytes(8), test::nullBytes(3), test::alphaBytes("Blank", 10), test::nullBytes(2),
                      test::alphaBytes("0000", 4), test::nullBytes(4)}),
        record(-1.25, "1", "Last", test::shortBytes(-7), "FFFF", "1M"),
    };
    test::writeBytes(dir_ / "other.db", test::buildTable(made));

    const ChipTableContents table = readChipTableFile(path("other.db"));
    const std::vector<std::string> names = {"Type", "tWrite", "Name", "tErase", "Code", "Size"};
    EXPECT_EQ(table.fieldNames, names) << "version " << version;
    const std::vector<std::vector<std::string>> expected = {
        {"255", "2", "Am27C64", "0", "0115", "64K"},
        {"64512", "", "AT29C512", "133", "1F5D", "512K"},
        {"70000", "130", "К573РФ6", "", "C001", "8M"},
        {"", "", "Blank", "", "0000", ""},
        {"-1.25", "1", "Last", "-7", "FFFF", "1M"},
    };
    // A double prints without trailing zeros (64512, not 64512.0) and keeps its fraction (-1.25).
    EXPECT_EQ(table.records, expected) << "version " << version;
  }
}

TEST_F(ParadoxReaderTest, PackedDecimalsReadAsDecimalTexts) {
  test::HandTable made;
  made.fields = {test::handField("Packed", 0x17, 2)};
  // Trailing fraction zeros are dropped: 13300 at two decimals reads "133", -1250 reads "-12.5"
  // and 7 reads "0.07". An all-zero field is null, and a field whose digit nibbles are not digits
  // reads as empty instead of throwing.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {test::bcdBytes(13300, 2), "133"},   {test::bcdBytes(-1250, 2), "-12.5"}, {test::bcdBytes(0, 2), "0"},
      {test::bcdBytes(7, 2), "0.07"},      {test::nullBytes(17), ""},
      {test::concat({Bytes{0x82}, Bytes(16, 0xAA)}), ""},  // not a digit: damaged
  };
  for (const auto& c : cases) made.records.push_back(c.first);
  test::writeBytes(dir_ / "bcd.db", test::buildTable(made));

  const ChipTableContents table = readChipTableFile(path("bcd.db"));
  ASSERT_EQ(table.records.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(table.records[i][0], cases[i].second) << i;
}

// The fields are a date (0x02), a time (0x14), a timestamp (0x15) and a counter (0x16), read as
// dd.mm.yyyy, hh:mm:ss, both joined by a space, and a plain integer.
TEST_F(ParadoxReaderTest, DatesTimesAndCountersReadAsText) {
  test::HandTable made;
  made.fields = {test::handField("Day", 0x02, 4), test::handField("At", 0x14, 4), test::handField("Stamp", 0x15, 8),
                 test::handField("Counter", 0x16, 4)};
  constexpr std::int32_t firstOf2000 = 730120;  // days, 01.01.0001 being day 1
  // Milliseconds since midnight: (754 * 60 + 56) * 1000 = 45296000 for 12:34:56.
  constexpr std::int32_t afterNoon = ((12 * 60 + 34) * 60 + 56) * 1000;
  made.records = {
      test::concat({test::longBytes(firstOf2000), test::longBytes(afterNoon),
                    test::doubleBytes(firstOf2000 * 86400000.0 + afterNoon), test::longBytes(17)}),
      test::concat({test::nullBytes(4), test::nullBytes(4), test::nullBytes(8), test::nullBytes(4)}),
  };
  test::writeBytes(dir_ / "dates.db", test::buildTable(made));

  const ChipTableContents table = readChipTableFile(path("dates.db"));
  const std::vector<std::vector<std::string>> expected = {
      {"01.01.2000", "12:34:56", "01.01.2000 12:34:56", "17"},
      {"", "", "", ""},
  };
  EXPECT_EQ(table.records, expected);
}

}  // namespace
}  // namespace brennik::chip_table
