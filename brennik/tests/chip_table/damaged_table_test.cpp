// Damaged or foreign files in the table's place: each must end in
// ChipTableError, never a crash or a hang (pxlib alone loops forever on a
// looping block chain and reads a cut-off file as if it were whole).
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "brennik/core/chip_table.h"
#include "brennik/platform/chip_table/paradox_chip_table.h"
#include "brennik/platform/chip_table/read_chip_table_file.h"
#include "hand_made_table.h"
#include "testsupport/temp_dir.h"

namespace brennik::chip_table {
namespace {

using test::Bytes;

// Five records in three 1 KB blocks, chained 1 -> 2 -> 3.
test::HandTable threeBlockTable() {
  test::HandTable made;
  made.blockKb = 1;
  made.recordsPerBlock = 2;
  made.fields = {test::handField("Code", 0x01, 4), test::handField("Type", 0x04, 4)};
  for (int i = 0; i < 5; ++i) {
    made.records.push_back(test::concat({test::alphaBytes("000" + std::to_string(i), 4), test::longBytes(i)}));
  }
  return made;
}

void put16(Bytes& b, std::size_t at, unsigned value) {
  b[at] = static_cast<unsigned char>(value & 0xFF);
  b[at + 1] = static_cast<unsigned char>(value >> 8);
}

struct Damage {
  const char* what;
  std::function<void(Bytes&)> apply;
};

TEST(DamagedTableTest, EveryKindOfDamageIsATableError) {
  const test::HandTable made = threeBlockTable();
  const std::size_t block1 = test::blockOffset(made, 1);
  const std::size_t block2 = test::blockOffset(made, 2);
  const std::size_t block3 = test::blockOffset(made, 3);
  const std::vector<Damage> damages = {
      {"zero length", [](Bytes& b) { b.clear(); }},
      {"truncated header", [](Bytes& b) { b.resize(0x40); }},
      {"header without its blocks", [](Bytes& b) { b.resize(test::kHeaderBytes); }},
      {"truncated block", [](Bytes& b) { b.resize(b.size() - 100); }},
      {"chain loops back", [block3](Bytes& b) { put16(b, block3, 1); }},
      {"block points at itself", [block2](Bytes& b) { put16(b, block2, 2); }},
      {"chain leaves the file", [block1](Bytes& b) { put16(b, block1, 40); }},
      {"first block out of range", [](Bytes& b) { put16(b, 0x0E, 9); }},
      {"more records than the chain holds", [](Bytes& b) { put16(b, 0x06, 6); }},
      {"block record count not whole", [block1](Bytes& b) { put16(b, block1 + 4, 3); }},
      {"block record count past the block", [block1](Bytes& b) { put16(b, block1 + 4, 0x7000); }},
      {"header size past the file", [](Bytes& b) { put16(b, 0x02, 0xF000); }},
      {"record size disagrees with fields", [](Bytes& b) { put16(b, 0x00, 9); }},
      {"record size zero", [](Bytes& b) { put16(b, 0x00, 0); }},
      {"no fields", [](Bytes& b) { put16(b, 0x21, 0); }},
      {"too many fields", [](Bytes& b) { put16(b, 0x21, 300); }},
      {"unknown field type", [](Bytes& b) { b[0x78] = 0x42; }},
      {"unknown version", [](Bytes& b) { b[0x39] = 0x63; }},
      {"block size zero", [](Bytes& b) { b[0x05] = 0; }},
      {"index file, not a table", [](Bytes& b) { b[0x04] = 1; }},
      {"password-protected", [](Bytes& b) { b[0x5C] = 0x17; }},
      {"field names never end",
       [](Bytes& b) {
         // From the first name (after the field list and the table name) on.
         std::fill(b.begin() + 0x78 + 2 * 2 + 4 + 4 * 2 + 261, b.begin() + static_cast<long>(test::kHeaderBytes), 'A');
       }},
      {"garbage",
       [](Bytes& b) {
         std::mt19937 random(7);
         for (unsigned char& byte : b) byte = static_cast<unsigned char>(random());
       }},
  };

  testsupport::TempDir dir;
  const Bytes good = test::buildTable(made);
  test::writeBytes(dir / "good.db", good);
  ASSERT_EQ(readChipTableFile((dir / "good.db").string()).records.size(), 5u);

  for (const Damage& damage : damages) {
    Bytes bytes = good;
    damage.apply(bytes);
    test::writeBytes(dir / "bad.db", bytes);
    ParadoxChipTable table((dir / "bad.db").string());
    EXPECT_THROW(table.open(), ChipTableError) << damage.what;
  }
}

TEST(DamagedTableTest, NoTableInItsPlaceIsATableError) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir / "folder.db");
  for (const char* name : {"missing.db", "folder.db"}) {
    ParadoxChipTable table((dir / name).string());
    EXPECT_THROW(table.open(), ChipTableError) << name;
  }
}

// Random small damage anywhere in a sound table: the reader either reads
// every record or throws ChipTableError. Run under the sanitizers, this
// also shows that nothing reads out of bounds on the way.
TEST(DamagedTableTest, RandomDamageReadsOrFailsCleanly) {
  const Bytes good = test::buildTable(threeBlockTable());
  std::mt19937 random(20261217);
  int failures = 0;
  for (int round = 0; round < 1500; ++round) {
    Bytes bytes = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int c = 0; c < changes; ++c) {
      // Mostly the fixed header, the field list and the block headers.
      const std::size_t spots[] = {random() % 0x80, random() % 0x200, test::kHeaderBytes + (random() % 3) * 1024 + random() % 8,
                                   random() % bytes.size()};
      bytes[spots[random() % 4]] = static_cast<unsigned char>(random());
    }
    if (random() % 8 == 0) bytes.resize(random() % bytes.size());
    try {
      readChipTableBytes(bytes);
    } catch (const ChipTableError&) {
      ++failures;
    }
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
}  // namespace brennik::chip_table
