// The sample chip table as built: it must read back as its CSV source says,
// and its codes must be ones the chip operations can act on.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "brennik/platform/chip_table/paradox_chip_table.h"
#include "brennik/platform/chip_table/tools/chips_csv.h"

namespace brennik::chip_table {
namespace {

std::vector<ChipsCsvEntry> sampleEntries() {
  std::ifstream csv(BRENNIK_SAMPLE_CHIPS_CSV, std::ios::binary);
  return parseChipsCsv(csv);
}

TEST(SampleTableTest, ReadsBackAsItsSource) {
  const std::vector<ChipsCsvEntry> entries = sampleEntries();
  ASSERT_FALSE(entries.empty());

  ParadoxChipTable table(BRENNIK_SAMPLE_CHIPS_DB);
  const auto cursor = table.open();
  ASSERT_FALSE(cursor->empty());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ChipsCsvEntry& e = entries[i];
    EXPECT_EQ(cursor->field("Code"), e.code);
    EXPECT_EQ(cursor->field("Name"), e.name);
    EXPECT_EQ(cursor->field("Size"), e.size);
    EXPECT_EQ(cursor->field("tErase"), std::to_string(e.tErase)) << e.name;
    EXPECT_EQ(cursor->field("tWrite"), std::to_string(e.tWrite)) << e.name;
    EXPECT_EQ(cursor->field("Type"), std::to_string(e.type)) << e.name;
    EXPECT_EQ(cursor->atLast(), i + 1 == entries.size());
    cursor->next();
  }
}

// Type 0x00FF: erase 0xA0 for tErase 4/5/132/133, write 0xB0 for tWrite 1-4
// and 129-132, which erases first for 1 and 3. 0xFC00 erases (0xD0) only
// 32 and 64 KB chips. 0xFD00 and 0xFE00 are written but never erased.
TEST(SampleTableTest, EveryChipHasCodesTheOperationsAccept) {
  const std::set<int> eraseCodes = {4, 5, 132, 133};
  const std::set<int> writeCodes = {1, 2, 3, 4, 129, 130, 131, 132};
  std::set<std::string> codes;
  for (const ChipsCsvEntry& e : sampleEntries()) {
    EXPECT_TRUE(codes.insert(e.code).second) << "second entry for " << e.code;
    switch (e.type) {
      case 0x00FF:
        EXPECT_TRUE(writeCodes.count(e.tWrite)) << e.name;
        if (e.tErase == 0) {
          EXPECT_NE(e.tWrite, 1) << e.name << " would be erased before writing but cannot be";
          EXPECT_NE(e.tWrite, 3) << e.name << " would be erased before writing but cannot be";
        } else {
          EXPECT_TRUE(eraseCodes.count(e.tErase)) << e.name;
        }
        break;
      case 0xFC00:
        if (e.tErase != 0) {
          EXPECT_TRUE(eraseCodes.count(e.tErase)) << e.name;
          EXPECT_TRUE(e.size == "256K" || e.size == "512K") << e.name;
        }
        break;
      case 0xFD00:
      case 0xFE00:
        EXPECT_EQ(e.tErase, 0) << e.name;
        break;
      default:
        ADD_FAILURE() << e.name << " has an unknown Type " << e.type;
    }
  }
}

}  // namespace
}  // namespace brennik::chip_table
