// The chip list's CSV source: what it accepts and how it reports a fault.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "brennik/platform/chip_table/tools/chips_csv.h"

namespace brennik::chip_table {
namespace {

// Wraps the text in a stream so each case can pass a string literal to parseChipsCsv, and lets its
// ChipsCsvError reach the test unchanged.
std::vector<ChipsCsvEntry> parse(const std::string& text) {
  std::istringstream in(text);
  return parseChipsCsv(in);
}

TEST(ChipsCsvTest, ReadsQuotedFieldsAnyColumnOrderAndWindowsLineEnds) {
  // This header orders the columns differently from the next test's header, so columns are matched
  // by name. The blank line is skipped, the quoted name keeps its comma with each doubled quote
  // read as one, the spaces around the Code value are trimmed, and both line-end styles are
  // accepted.
  const auto entries = parse(
      "\xEF\xBB\xBF" "Name,Type,Code,Size,tWrite,tErase\r\n"
      "\r\n"
      "\"К573РФ6, \"\"Ангстрем\"\"\",0xFC00, 1F5D ,512K,2,133\r\n"
      "Am27C64,255,0115,64K,2,0\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "К573РФ6, \"Ангстрем\"");
  EXPECT_EQ(entries[0].code, "1F5D");
  EXPECT_EQ(entries[0].size, "512K");
  // Type takes hex with a 0x prefix here and plain decimal on the next row (255), while Code and
  // Size stay as text.
  EXPECT_EQ(entries[0].type, 0xFC00);
  EXPECT_EQ(entries[0].tWrite, 2);
  EXPECT_EQ(entries[0].tErase, 133);
  EXPECT_EQ(entries[1].type, 255);
}

TEST(ChipsCsvTest, FaultsNameTheirLine) {
  const std::string header = "Code,Name,Size,tErase,tWrite,Type\n";
  struct Case {
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", "нет строки заголовка"},
      {"Code,Name,Size,tErase,tWrite\n", "строка 1: в строке заголовка нет столбца Type"},
      {header + "1f5d,X,64K,0,0,255\n", "строка 2: Code «1f5d»"},
      {header + "1F5,X,64K,0,0,255\n", "строка 2: Code «1F5»"},
      {header + "1F5D,,64K,0,0,255\n", "строка 2: Name пусто"},
      {header + "1F5D,X,64k,0,0,255\n", "строка 2: Size «64k»"},
      {header + "\n1F5D,X,64K,256,0,255\n", "строка 3: tErase «256»"},
      {header + "1F5D,X,64K,0,-1,255\n", "строка 2: tWrite «-1»"},
      {header + "1F5D,X,64K,0,0,0x10000\n", "строка 2: Type «0x10000»"},
      {header + "1F5D,X,64K,0,0,\n", "строка 2: Type «»"},
      {header + "1F5D,X,64K,0,0\n", "строка 2: значений: 5, а столбцов: 6"},
      {header + "1F5D,\"X,64K,0,0,255\n", "строка 2: кавычка не закрыта"},
      {header + "1F5D," + std::string(41, 'N') + ",64K,0,0,255\n", "строка 2: Name длиннее 40"},
      {header + "1F5D,\xF0\x9F\x98\x80,64K,0,0,255\n", "строка 2: text cannot be written in Windows-1251"},
  };
  for (const Case& c : cases) {
    try {
      parse(c.text);
      // Reached only when the text was accepted without a throw.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ChipsCsvError& e) {
      // The message only has to contain the expected text, not equal it.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace brennik::chip_table
