// Changing a chip table in place: the build's own table and a hand-made one
// with extra fields and another field order keep everything but the records
// that were changed, are read by pxlib and by our reader afterwards, keep the
// old file as .bak, and refuse bad values and tables they must not rewrite.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "brennik/core/chip_table.h"
#include "brennik/platform/chip_table/chip_table_editor.h"
#include "brennik/platform/chip_table/px_document.h"
#include "brennik/platform/chip_table/read_chip_table_file.h"
#include "brennik/platform/chip_table/tools/chip_table_csv.h"
#include "hand_made_table.h"
#include "testsupport/temp_dir.h"

namespace brennik::chip_table {
namespace {

using test::Bytes;

// pxlib on its own, without our checks: every record's `fieldName` through
// pxlib's own field decoding; with `recode`, pxlib turns texts from the
// header's code page into UTF-8.
std::vector<std::string> fieldThroughPxlib(const std::string& path, const std::string& fieldName, bool recode) {
  // Failures come back as one-element marker vectors, so a test comparing codes shows where pxlib
  // stopped.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {"<cannot open>"};
  std::vector<std::string> codes;
  {
    // The inner block ends the document's life before the file is closed at the end of the
    // function.
    PxDocument document;
    if (PX_open_fp(document.get(), file) < 0) {
      // pxlib did not take the file, so it is closed here.
      std::fclose(file);
      return {"<pxlib cannot open>"};
    }
    // Called only after PX_open_fp has succeeded.
    document.markOpen();
    if (recode && PX_set_parameter(document.get(), "targetencoding", "UTF-8") < 0) return {"<pxlib cannot recode>"};
    // When several fields have the name, the last one wins.
    int codeField = -1;
    for (int i = 0; i < PX_get_num_fields(document.get()); ++i) {
      if (std::string(PX_get_field(document.get(), i)->px_fname) == fieldName) codeField = i;
    }
    for (int r = 0; r < PX_get_num_records(document.get()); ++r) {
      // A record pxlib cannot read still gets an entry, so positions stay aligned with record
      // numbers.
      pxval_t** values = PX_retrieve_record(document.get(), r);
      if (values == nullptr) {
        codes.push_back("<pxlib cannot read>");
        continue;
      }
      const pxval_t* code = values[codeField];
      // A NULL value becomes an empty string; the length pxlib gives is used, not a terminator.
      codes.emplace_back(code->isnull ? "" : std::string(code->value.str.val, static_cast<std::size_t>(code->value.str.len)));
      // Each value of the record, and then the array itself, goes back through the document's own
      // free function.
      for (int f = 0; f < PX_get_num_fields(document.get()); ++f) {
        // Alpha and packed decimal values come as texts pxlib allocated.
        const bool text = values[f]->type == pxfAlpha || values[f]->type == pxfBCD;
        if (text && !values[f]->isnull && values[f]->value.str.val != nullptr) {
          document.get()->free(document.get(), values[f]->value.str.val);
        }
        document.get()->free(document.get(), values[f]);
      }
      document.get()->free(document.get(), values);
    }
  }
  std::fclose(file);
  return codes;
}

// Codes exactly as stored, with no recoding.
std::vector<std::string> codesThroughPxlib(const std::string& path) { return fieldThroughPxlib(path, "Code", false); }

std::vector<std::string> codesOf(const std::vector<ChipRecord>& records) {
  std::vector<std::string> codes;
  for (const ChipRecord& r : records) codes.push_back(r.code);
  return codes;
}

// Extra fields around ours, ours in another order and of other types: Type
// as a double, tErase packed decimal, tWrite a short, Name 12 bytes.
test::HandTable extraFieldTable(int version) {
  test::HandTable made;
  made.version = version;
  made.blockKb = 1;
  made.recordsPerBlock = 2;
  made.filePositions = {2, 1};
  // The third argument is the field size in bytes, matching the alphaBytes widths of the records
  // below (Note 10, Name 12, Code 4, Size 4).
  made.fields = {test::handField("Type", 0x06, 8),  test::handField("Note", 0x01, 10),
                 test::handField("Name", 0x01, 12), test::handField("tErase", 0x17, 2),
                 test::handField("Code", 0x01, 4),  test::handField("Added", 0x02, 4),
                 test::handField("tWrite", 0x03, 2), test::handField("Size", 0x01, 4)};
  const auto record = [](double type, const std::string& note, const std::string& name, std::int64_t erase,
                         const std::string& code, std::int32_t day, std::int16_t write, const std::string& size) {
    // tErase is passed multiplied by 100, so 5 is stored as 500 and read back as "5" in the
    // expected rows of the hand-made test.
    return test::concat({test::doubleBytes(type), test::alphaBytes(note, 10), test::alphaBytes(name, 12),
                         test::bcdBytes(erase * 100, 2), test::alphaBytes(code, 4), test::longBytes(day),
                         test::shortBytes(write), test::alphaBytes(size, 4)});
  };
  // The second note is raw bytes in the table's code page, not UTF-8. The day numbers rise by one
  // per record and are read back as consecutive dates.
  made.records = {record(255, "socket A", "Am27C64", 0, "0115", 730120, 2, "64K"),
                  record(64512, "\xEF\xEE\xF1\xEB\xE5", "AT29C512", 5, "1F5D", 730121, 0, "512K"),
                  record(65024, "", "AT29C010A", 0, "1FD5", 730122, 0, "1M")};
  return made;
}

class ChipTableEditorTest : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string sampleCopy() {
    // copy_file throws when chips.db already exists, so each test calls this at most once.
    std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir_ / "chips.db");
    return path("chips.db");
  }
  // Sorted names, so a test can check that no .part, .lock or other stray file stays behind.
  std::vector<std::string> folder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  testsupport::TempDir dir_;
};

// kNewChip is the record as entered; kNewChipStored is how it reads back: the code upper-cased,
// "$4" read as 4 and "0x82" as 130.
const ChipRecord kNewChip{"c0de", "Мой 27C64", "64K", "$4", "0x82", "255"};
const ChipRecord kNewChipStored{"C0DE", "Мой 27C64", "64K", "4", "130", "255"};

TEST_F(ChipTableEditorTest, AddAndRemoveOnTheBuildsTableKeepTheRestAndABackup) {
  const std::string db = sampleCopy();
  const Bytes original = test::readBytes(db);
  const auto before = readChipTableFile(db);

  {
    ChipTableEditor table(db);
    table.add(kNewChip);
    // removeCode returns how many records it removed; the sample has exactly one with code 1F5D.
    ASSERT_EQ(table.removeCode("1F5D"), 1u);
    table.save();
  }

  const auto after = readChipTableFile(db);
  EXPECT_EQ(after.fieldNames, before.fieldNames);
  auto expected = before.records;
  // In the build's table the Code field is the first column.
  std::erase_if(expected, [](const auto& r) { return r[0] == "1F5D"; });
  // An added record goes after all the kept ones.
  expected.push_back({"C0DE", "Мой 27C64", "64K", "4", "130", "255"});
  EXPECT_EQ(after.records, expected);
  std::vector<std::string> codes;
  for (const auto& r : expected) codes.push_back(r[0]);
  EXPECT_EQ(codesThroughPxlib(db), codes);
  // The backup holds the bytes from before the save.
  EXPECT_EQ(test::readBytes(path("chips.db.bak")), original);
  EXPECT_EQ(folder(), (std::vector<std::string>{"chips.db", "chips.db.bak"}));

  // A second save keeps the table before it, not the first one.
  const Bytes firstSave = test::readBytes(db);
  // A fresh editor on the once-saved file, so its backup must be the first save's bytes.
  ChipTableEditor again(db);
  again.removeCode("C0DE");
  again.save();
  EXPECT_EQ(test::readBytes(path("chips.db.bak")), firstSave);
}

TEST_F(ChipTableEditorTest, RewritingTheBuildsTableUnchangedGivesItsOwnBytes) {
  const std::string db = sampleCopy();
  const Bytes original = test::readBytes(db);
  // An unchanged save must reproduce the build's table byte for byte.
  ChipTableEditor(db).save();
  EXPECT_EQ(test::readBytes(db), original);
}

TEST_F(ChipTableEditorTest, AHandMadeTableKeepsItsFieldsExtrasAndHeader) {
  // The same edits on a header version 4 table and a version 12 table.
  for (const int version : {4, 12}) {
    SCOPED_TRACE(version);
    const std::string db = path("own" + std::to_string(version) + ".db");
    test::writeBytes(db, test::buildTable(extraFieldTable(version)));
    const Bytes original = test::readBytes(db);
    const auto before = readChipTableFile(db);

    ChipTableEditor table(db);
    table.add(kNewChip);
    // find gives an index, dereferenced here; update keeps the record at its position.
    table.update(*table.find("0115"), {"0115", "Am27C64-20", "64K", "0", "3", "255"});
    table.remove(*table.find("1FD5"));
    table.save();

    const auto after = readChipTableFile(db);
    EXPECT_EQ(after.fieldNames, before.fieldNames);
    // Type, Note, Name, tErase, Code, Added, tWrite, Size.
    const std::vector<std::vector<std::string>> expected = {
        {"255", "socket A", "Am27C64-20", "0", "0115", "01.01.2000", "3", "64K"},
        {"64512", "после", "AT29C512", "5", "1F5D", "02.01.2000", "0", "512K"},
        {"255", "", "Мой 27C64", "4", "C0DE", "", "130", "64K"},
    };
    // The kept records keep their extra fields; the new one gets an empty Note and Added, and its
    // tErase "$4" and tWrite "0x82" come back as "4" and "130".
    EXPECT_EQ(after.records, expected);
    EXPECT_EQ(codesThroughPxlib(db), (std::vector<std::string>{"0115", "1F5D", "C0DE"}));

    // Everything in the header but the record count and the block chain
    // stays: field list, table name, sort order, code page.
    const Bytes written = test::readBytes(db);
    for (std::size_t at = 0; at < test::kHeaderBytes; ++at) {
      // Offsets 0x06 to 0x11 and 0x3A to 0x3B may change; every other byte of the header must
      // match the original.
      const bool chain = (at >= 0x06 && at < 0x12) || at == 0x3A || at == 0x3B;
      if (!chain) {
        ASSERT_EQ(written[at], original[at]) << "header byte " << at;
      }
    }
    EXPECT_EQ(test::readBytes(db + ".bak"), original);
  }
}

TEST_F(ChipTableEditorTest, CsvExportAndImportRoundTrip) {
  const std::string own = path("own.db");
  test::writeBytes(own, test::buildTable(extraFieldTable(12)));
  const std::string db = sampleCopy();

  // The hand-made table's records, exported and imported over the build's.
  std::istringstream csv(chipRecordsCsv(ChipTableEditor(own, TableAccess::Read).records()));
  std::vector<ChipRecord> imported;
  for (const auto& r : parseChipRecordsCsv(csv)) imported.push_back(r.record);
  ChipTableEditor table(db);
  // replaceAll puts the imported records in place of all the build's records.
  table.replaceAll(imported);
  table.save();
  EXPECT_EQ(ChipTableEditor(db, TableAccess::Read).records(), ChipTableEditor(own, TableAccess::Read).records());
  EXPECT_EQ(codesThroughPxlib(db), (std::vector<std::string>{"0115", "1F5D", "1FD5"}));

  // And the build's records back into the hand-made table: records whose
  // Code it had keep their extra fields.
  std::istringstream sample(chipRecordsCsv(ChipTableEditor(path("chips.db.bak"), TableAccess::Read).records()));
  std::vector<ChipRecord> all;
  for (const auto& r : parseChipRecordsCsv(sample)) all.push_back(r.record);
  ChipTableEditor mine(own);
  mine.replaceAll(all);
  mine.save();
  EXPECT_EQ(ChipTableEditor(own, TableAccess::Read).records(), ChipTableEditor(path("chips.db.bak"), TableAccess::Read).records());
  const auto contents = readChipTableFile(own);
  for (const auto& r : contents.records) {
    // In the hand-made field order, r[4] is Code and r[1] is Note: 0115 keeps its old note, and
    // 0120, new to this table, gets an empty one.
    if (r[4] == "0115") {
      EXPECT_EQ(r[1], "socket A");
    }
    if (r[4] == "0120") {
      EXPECT_EQ(r[1], "");
    }
  }
}

TEST_F(ChipTableEditorTest, CsvLinesAreCheckedWithTheirLineNumbers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Name,Code\n", "строка 1: в строке заголовка нет столбца Size"},
      {"Code,Name,Size,tErase,tWrite,Type\n0115,A,64K,0,2,255\n\n0116,B,64k,0,2,255\n", "строка 4: Size «64k»"},
      {"Code,Name,Size,tErase,tWrite,Type\n0115,\"A,B\",64K,0,2\n", "строка 2: значений: 5, а столбцов: 6"},
      {"Code,Name,Size,tErase,tWrite,Type\n0115,A,64K,0,2,70000\n", "строка 2: Type «70000»"},
  };
  for (const auto& [text, message] : cases) {
    std::istringstream in(text);
    try {
      parseChipRecordsCsv(in);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const ChipsCsvError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
  }
  // A name with a comma and quotes comes back unchanged after export and import.
  std::istringstream quoted(chipRecordsCsv({{"0115", "Chip, \"quoted\"", "64K", "0", "2", "255"}}));
  EXPECT_EQ(parseChipRecordsCsv(quoted).at(0).record.name, "Chip, \"quoted\"");
}

TEST_F(ChipTableEditorTest, RefusedValuesChangeNothing) {
  const std::string own = path("own.db");
  test::writeBytes(own, test::buildTable(extraFieldTable(12)));
  ChipTableEditor table(own);
  const auto before = table.records();
  // Duplicates are found regardless of case (1f5d); Size is case-sensitive; Name may hold at most
  // the field's 12 bytes, so the 13-character name is refused; tErase 256 and -1 are refused, and
  // so is a trailing blank in tWrite.
  const std::vector<std::pair<ChipRecord, std::string>> refused = {
      {{"1F5D", "Again", "64K", "0", "2", "255"}, "уже есть в таблице"},
      {{"1f5d", "Again", "64K", "0", "2", "255"}, "уже есть в таблице"},
      {{"12G4", "X", "64K", "0", "2", "255"}, "не четыре шестнадцатеричные цифры"},
      {{"123", "X", "64K", "0", "2", "255"}, "не четыре шестнадцатеричные цифры"},
      {{"1234", "X", "64k", "0", "2", "255"}, "Size"},
      {{"1234", "X", "16M", "0", "2", "255"}, "Size"},
      {{"1234", "Name of 13 ch", "64K", "0", "2", "255"}, "длиннее поля Name таблицы (12"},
      {{"1234", "", "64K", "0", "2", "255"}, "Name пусто"},
      {{"1234", "X", "64K", "256", "2", "255"}, "tErase"},
      {{"1234", "X", "64K", "-1", "2", "255"}, "tErase"},
      {{"1234", "X", "64K", "0", "2 ", "255"}, "tWrite"},
      {{"1234", "X", "64K", "0", "2", "$10000"}, "Type"},
      {{"1234", "X", "64K", "0", "2", "0x"}, "Type"},
  };
  for (const auto& [record, reason] : refused) {
    try {
      table.add(record);
      ADD_FAILURE() << "accepted " << record.code << " " << record.name;
    } catch (const ChipRecordError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
  // Renaming record 0 to a code another record has is a clash as well.
  EXPECT_THROW(table.update(0, {"1F5D", "Clash", "64K", "0", "2", "255"}), ChipRecordError);
  // No refusal may leave a change behind.
  EXPECT_EQ(table.records(), before);
}

TEST_F(ChipTableEditorTest, ProtectedDamagedAndKeyedTablesAreNeverRewritten) {
  Bytes protectedTable = test::buildTable(extraFieldTable(12));
  protectedTable[0x5C] = 0x34;  // a password's checksum
  Bytes damaged = test::buildTable(extraFieldTable(12));
  // Cutting 100 bytes off the end leaves a table that does not read.
  damaged.resize(damaged.size() - 100);
  Bytes keyed = test::buildTable(extraFieldTable(12));
  keyed[0x04] = 0;
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, Bytes>>{
           {"protected.db", protectedTable}, {"damaged.db", damaged}, {"keyed.db", keyed}}) {
    SCOPED_TRACE(name);
    test::writeBytes(dir_ / name, bytes);
    // Each is refused when opened, and its bytes stay exactly as written.
    EXPECT_THROW(ChipTableEditor{path(name)}, ChipTableError);
    EXPECT_EQ(test::readBytes(dir_ / name), bytes);
  }
  test::HandTable codesOnly;
  // A table with Code alone lacks the other fields the editor needs.
  codesOnly.fields = {test::handField("Code", 0x01, 4)};
  test::writeBytes(dir_ / "codes.db", test::buildTable(codesOnly));
  EXPECT_THROW(ChipTableEditor{path("codes.db")}, ChipTableError);
  EXPECT_THROW(ChipTableEditor{path("missing.db")}, ChipTableError);
  // No refused open leaves a backup or lock file.
  EXPECT_EQ(folder(), (std::vector<std::string>{"codes.db", "damaged.db", "keyed.db", "protected.db"}));
}

TEST_F(ChipTableEditorTest, AFailedReadBackOrAChangedFileLeavesTheTableAsItWas) {
  const std::string db = sampleCopy();
  const Bytes original = test::readBytes(db);
  // The check given to replaceTableFile throws, and the table must keep its bytes.
  EXPECT_THROW(replaceTableFile(db, Bytes{1, 2, 3}, [](const std::string&) { throw ChipTableError("no"); }, std::nullopt),
               ChipTableError);
  // The editor's own read-back refuses a file that does not read.
  {
    ChipTableEditor table(db);
    table.add(kNewChip);
    std::filesystem::copy_file(db, path("other.db"));
    // Same content, but a new file put in place after the editor opened the table; the save must
    // refuse it.
    std::filesystem::rename(path("other.db"), db);  // another program put a new file in its place
    EXPECT_THROW(table.save(), ChipTableError);
  }
  EXPECT_EQ(test::readBytes(db), original);
  // Neither failure leaves a backup or temporary file.
  EXPECT_EQ(folder(), (std::vector<std::string>{"chips.db"}));
}

TEST_F(ChipTableEditorTest, ALinkedTableIsChangedWhereItLives) {
  std::filesystem::create_directory(dir_ / "real");
  std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir_ / "real" / "chips.db");
  std::filesystem::permissions(dir_ / "real" / "chips.db", std::filesystem::perms(0640));
  // chips.db in the test folder is a symlink to real/chips.db, whose mode is 0640.
  std::filesystem::create_symlink(dir_ / "real" / "chips.db", dir_ / "chips.db");
  ChipTableEditor table(path("chips.db"));
  table.add(kNewChip);
  table.save();
  // The save writes through the link: the link stays a link, and the changed table, its backup and
  // its mode are at the real file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "chips.db"));
  EXPECT_EQ(ChipTableEditor(path("real/chips.db"), TableAccess::Read).records().back(), kNewChipStored);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "real" / "chips.db.bak"));
  EXPECT_EQ(std::filesystem::status(dir_ / "real" / "chips.db").permissions(), std::filesystem::perms(0640));
}

TEST_F(ChipTableEditorTest, RecordsSpreadOverSeveralBlocks) {
  const std::string db = sampleCopy();
  ChipTableEditor table(db);
  std::vector<std::string> codes = codesOf(table.records());
  // Eighty new records with codes AB00 to AB4F (i printed as two hex digits), all kept in order
  // after the save.
  for (int i = 0; i < 80; ++i) {
    char code[5];
    std::snprintf(code, sizeof code, "AB%02X", i);
    table.add({code, "Chip " + std::to_string(i), "1M", "0", "4", "255"});
    codes.push_back(code);
  }
  table.save();
  EXPECT_EQ(codesThroughPxlib(db), codes);
  EXPECT_EQ(codesOf(ChipTableEditor(db, TableAccess::Read).records()), codes);
}

TEST_F(ChipTableEditorTest, AnEmptyTableTakesItsFirstRecord) {
  // The hand-made layout with no records at all.
  test::HandTable empty = extraFieldTable(12);
  empty.records.clear();
  const std::string db = path("empty.db");
  test::writeBytes(db, test::buildTable(empty));
  {
    ChipTableEditor table(db);
    EXPECT_EQ(table.size(), 0u);
    table.add(kNewChip);
    table.save();
  }
  EXPECT_EQ(codesThroughPxlib(db), (std::vector<std::string>{"C0DE"}));
  ChipTableEditor again(db);
  again.removeCode("C0DE");
  again.save();
  // Removing the only record leaves a table that reads with zero records.
  EXPECT_EQ(readChipTableFile(db).records.size(), 0u);
}


using namespace std::chrono_literals;

// Byte search, so the stored bytes are checked without any decoding.
bool holds(const Bytes& bytes, const std::string& part) {
  const Bytes wanted(part.begin(), part.end());
  return std::search(bytes.begin(), bytes.end(), wanted.begin(), wanted.end()) != bytes.end();
}

TEST_F(ChipTableEditorTest, NamesAreKeptInTheCodePageTheTableDeclares) {
  // "Мой чип" as each code page stores it; a Latin code page keeps Windows-1251 texts.
  struct Case {
    int codePage;
    std::string stored;
    bool pxlibDecodes;  // pxlib reads a Latin code page as Latin
  };
  const Case cases[] = {{866, "\x8C\xAE\xA9 \xE7\xA8\xAF", true},
                        {1251, "\xCC\xEE\xE9 \xF7\xE8\xEF", true},
                        {1252, "\xCC\xEE\xE9 \xF7\xE8\xEF", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    test::HandTable made = extraFieldTable(12);
    // The code page is set in the table's header.
    made.codePage = c.codePage;
    const std::string db = path("cp" + std::to_string(c.codePage) + ".db");
    test::writeBytes(db, test::buildTable(made));
    {
      ChipTableEditor table(db);
      table.add({"C0DE", "Мой чип", "64K", "0", "2", "255"});
      // The Euro sign is in Windows-1251 but not in 866.
      if (c.codePage == 866) {
        try {
          table.add({"C0DF", "Цена €", "64K", "0", "2", "255"});
          ADD_FAILURE() << "a name 866 cannot hold was taken";
        } catch (const ChipRecordError& e) {
          EXPECT_NE(std::string(e.what()).find("нет в кодовой странице таблицы (866)"), std::string::npos) << e.what();
        }
      } else {
        table.add({"C0DF", "Цена €", "64K", "0", "2", "255"});
      }
      table.save();
    }
    EXPECT_TRUE(holds(test::readBytes(db), c.stored));
    const auto records = ChipTableEditor(db, TableAccess::Read).records();
    // Index 3 is the first added record, after the three the table started with.
    EXPECT_EQ(records.at(3).name, "Мой чип");
    // Three original records plus one added for 866, plus two for the others.
    EXPECT_EQ(records.size(), c.codePage == 866 ? 4u : 5u);
    // Column 2 is Name in the hand-made field order.
    EXPECT_EQ(readChipTableFile(db).records.at(3).at(2), "Мой чип");
    if (c.pxlibDecodes) {
      EXPECT_EQ(fieldThroughPxlib(db, "Name", true).at(3), "Мой чип");
    }
  }
}

TEST_F(ChipTableEditorTest, TheBuildsTableDeclaresTheCodePageOfItsTexts) {
  const std::string db = sampleCopy();
  const Bytes header = test::readBytes(db);
  // The table must be long enough to hold bytes 0x6A and 0x6B.
  ASSERT_GT(header.size(), 0x6Bu);
  // The two bytes at 0x6A, low byte first, must read 1251.
  EXPECT_EQ(header[0x6A] | (header[0x6B] << 8), 1251);
  ChipTableEditor table(db);
  table.add({"ABCD", "Кириллица-ПЗУ", "64K", "0", "2", "255"});
  table.save();
  EXPECT_EQ(fieldThroughPxlib(db, "Name", true).back(), "Кириллица-ПЗУ");
}

TEST_F(ChipTableEditorTest, AChangeWaitsForTheOneInProgressThenRefuses) {
  const std::string db = sampleCopy();
  std::filesystem::create_symlink(db, dir_ / "link.db");
  const Bytes original = test::readBytes(db);
  {
    // The lock is held here and every attempt waits 0 ms, so a change through the path or a
    // symlink to it is refused at once.
    const TableLock busy(db, 0ms);
    for (const std::string& name : {db, path("link.db")}) {
      try {
        ChipTableEditor table(name, TableAccess::Change, 0ms);
        ADD_FAILURE() << "a second change of " << name << " was let in";
      } catch (const ChipTableError& e) {
        EXPECT_NE(std::string(e.what()).find("сейчас изменяет другая программа"), std::string::npos) << e.what();
      }
    }
    // Reading needs no lock.
    EXPECT_EQ(ChipTableEditor(db, TableAccess::Read).size(), 33u);
    ChipTableEditor reader(db, TableAccess::Read);
    // An editor opened for reading cannot save.
    EXPECT_THROW(reader.save(), ChipTableError);
  }
  EXPECT_EQ(test::readBytes(db), original);
  {
    // With the lock released, the change goes through.
    ChipTableEditor table(db, TableAccess::Change, 0ms);
    table.add(kNewChip);
    table.save();
  }
  EXPECT_EQ(ChipTableEditor(db, TableAccess::Read).records().back(), kNewChipStored);
  // The lock file goes with its holder.
  EXPECT_EQ(folder(), (std::vector<std::string>{"chips.db", "chips.db.bak", "link.db"}));
}

TEST_F(ChipTableEditorTest, AChangeOfTheInstalledSampleGoesToTheUsersOwnTable) {
  std::filesystem::create_directories(dir_ / "share" / "brennik");
  std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir_ / "share" / "brennik" / "chips.db");
  // The target is an installed sample, with the user's own table at another path that does not
  // exist yet.
  TableTarget target(path("share/brennik/chips.db"));
  target.installedSample = true;
  target.userTable = path("data/brennik/chips.db");
  const Bytes sample = test::readBytes(target.path);

  {
    ChipTableEditor refused(target, TableAccess::Change);
    // A refused add copies nothing: the user's table is not created and reading still uses the
    // sample.
    EXPECT_THROW(refused.add({"0115", "Again", "64K", "0", "2", "255"}), ChipRecordError);
  }
  EXPECT_FALSE(std::filesystem::exists(target.userTable));
  EXPECT_EQ(target.readPath(), target.path);
  {
    ChipTableEditor table(target, TableAccess::Change);
    EXPECT_EQ(table.size(), 33u);
    table.add(kNewChip);
    table.save();
    // The first save copies the sample into the user's table, writes the change there, and leaves
    // the sample as it was.
    EXPECT_EQ(table.copiedSample(), target.path);
    EXPECT_EQ(table.path(), target.userTable);
  }
  EXPECT_EQ(test::readBytes(target.path), sample);
  // The user's backup holds the sample's bytes.
  EXPECT_EQ(test::readBytes(target.userTable + ".bak"), sample);
  EXPECT_EQ(target.readPath(), target.userTable);
  EXPECT_EQ(ChipTableEditor(target, TableAccess::Read).records().back(), kNewChipStored);
  {
    // The next change starts from the user's table, and copies nothing.
    ChipTableEditor table(target, TableAccess::Change);
    table.removeCode("0115");
    table.save();
    EXPECT_TRUE(table.copiedSample().empty());
  }
  EXPECT_EQ(ChipTableEditor(target, TableAccess::Read).records().back(), kNewChipStored);
  EXPECT_FALSE(ChipTableEditor(target, TableAccess::Read).find("0115"));
  EXPECT_EQ(test::readBytes(target.path), sample);

  // With no user data folder, nothing can take the change.
  TableTarget nowhere(target.path);
  nowhere.installedSample = true;
  // With no user table path, a change is refused but reading the sample works.
  EXPECT_THROW(ChipTableEditor(nowhere, TableAccess::Change), ChipTableError);
  EXPECT_EQ(ChipTableEditor(nowhere, TableAccess::Read).size(), 33u);
}

TEST_F(ChipTableEditorTest, ControlCharactersInANameAreRefused) {
  const std::string db = sampleCopy();
  ChipTableEditor table(db);
  // Newline, tab, NUL (the length 7 keeps the NUL in the string), carriage return and a two-byte
  // C1 control are all refused.
  for (const std::string& name : {std::string("two\nlines"), std::string("tab\there"), std::string("nul\0cut", 7),
                                  std::string("cr\r"), std::string("c1 \xC2\x85")}) {
    try {
      table.add({"C0DE", name, "64K", "0", "2", "255"});
      ADD_FAILURE() << "accepted " << name;
    } catch (const ChipRecordError& e) {
      const std::string why = e.what();
      EXPECT_NE(why.find("управляющий символ"), std::string::npos) << why;
      // The message holds no line break, so a newline in the name is not echoed raw.
      EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
  }
  // A CSV line with one is refused with its number.
  static constexpr char kNulInName[] = "Code,Name,Size,tErase,tWrite,Type\n0115,A\0B,64K,0,2,255\n";
  // sizeof - 1 keeps the NUL inside the text and drops only the terminating one.
  std::istringstream csv(std::string(kNulInName, sizeof kNulInName - 1));
  try {
    parseChipRecordsCsv(csv);
    ADD_FAILURE() << "a NUL in a CSV name was taken";
  } catch (const ChipsCsvError& e) {
    // The message shows the NUL escaped as \x00, with the CSV line number.
    EXPECT_NE(std::string(e.what()).find("строка 2: в Name «A\\x00B» есть управляющий символ (0x00)"), std::string::npos)
        << e.what();
  }
  // Blanks and quotes inside a quoted value survive a round trip.
  const std::vector<ChipRecord> odd = {{"0115", " lead and trail ", "64K", "0", "2", "255"},
                                       {"0116", "\"Quoted\", and, commas", "64K", "0", "2", "255"}};
  std::istringstream back(chipRecordsCsv(odd));
  const auto read = parseChipRecordsCsv(back);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].record, odd[0]);
  EXPECT_EQ(read[1].record, odd[1]);
}

TEST_F(ChipTableEditorTest, AnImportsLookupsGrowWithItsOwnLength) {
  // An import looks each code up, adds the new ones, then replaces; the
  // records examined must grow with the rows, not with rows times table.
  const auto examined = [this](std::size_t rows) {
    const std::string db = path("grow" + std::to_string(rows) + ".db");
    std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, db);
    ChipTableEditor table(db);
    std::vector<ChipRecord> all;
    for (std::size_t k = 0; k < rows; ++k) {
      char code[5];
      // Codes from 4000 upward in hex: 1000 rows end at 43E7, 4000 rows at 4F9F.
      std::snprintf(code, sizeof code, "%04zX", 0x4000 + k);
      const ChipRecord record{code, "Chip " + std::to_string(k), "64K", "0", "2", "255"};
      if (!table.find(record.code)) table.add(record);
      all.push_back(record);
    }
    // Every code again: all of them found now.
    for (const ChipRecord& record : all) EXPECT_TRUE(table.find(record.code));
    table.replaceAll(all);
    // replaceAll leaves exactly the given rows; the sample's records go.
    EXPECT_EQ(table.size(), rows);
    return table.recordsExamined();
  };
  const std::size_t small = examined(1000);
  const std::size_t large = examined(4000);
  // At most five examined records per row for 1000 rows, and four times the rows may cost at most
  // four times as much plus 64, so the growth stays linear.
  EXPECT_LE(small, 5u * 1000);
  EXPECT_LE(large, 4 * small + 64) << "1000 rows: " << small << " records examined, 4000 rows: " << large;
}

TEST_F(ChipTableEditorTest, AnEmptyNumberIsExportedSoThatTheImportTakesItBack) {
  // tErase NULL (read as 0) in a table another tool made.
  test::HandTable made;
  // tErase is a two-byte field holding NULL in the only record.
  made.fields = {test::handField("Code", 0x01, 4),  test::handField("Name", 0x01, 12), test::handField("Size", 0x01, 4),
                 test::handField("tErase", 0x03, 2), test::handField("tWrite", 0x03, 2), test::handField("Type", 0x04, 4)};
  made.records = {test::concat({test::alphaBytes("0115", 4), test::alphaBytes("Am27C64", 12), test::alphaBytes("64K", 4),
                                test::nullBytes(2), test::shortBytes(2), test::longBytes(255)})};
  const std::string own = path("own.db");
  test::writeBytes(own, test::buildTable(made));
  ChipTableEditor table(own);
  std::istringstream csv(chipRecordsCsv(table.records()));
  std::vector<ChipRecord> back;
  for (const auto& r : parseChipRecordsCsv(csv)) back.push_back(r.record);
  // The NULL is exported as "0" and the import takes it back.
  EXPECT_EQ(back, (std::vector<ChipRecord>{{"0115", "Am27C64", "64K", "0", "2", "255"}}));
  table.replaceAll(back);
  // Saving the imported records must not throw.
  table.save();
}

TEST_F(ChipTableEditorTest, ALockIsMadeOnlyBesideARegularTableAndWithinTheNameLimit) {
  // A device, a FIFO or a missing table gets no lock file beside it.
  ASSERT_EQ(::mkfifo(path("fifo.db").c_str(), 0600), 0);
  for (const std::string& table : {path("fifo.db"), path("missing.db"), std::string("/dev/null")}) {
    SCOPED_TRACE(table);
    EXPECT_THROW(TableLock(table, 0ms), ChipTableError);
  }
  // Nothing was created beside any of them.
  EXPECT_EQ(folder(), (std::vector<std::string>{"fifo.db"}));

  // A table whose name leaves no room for ".NAME.lock" is still changed,
  // and its lock still keeps a second change out.
  const std::string longName(251, 'x');
  std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir_ / longName);
  const std::string db = path(longName);
  const std::string lock = tableLockPath(db);
  EXPECT_LE(std::filesystem::path(lock).filename().string().size(), 255u) << lock;
  EXPECT_EQ(tableLockPath(db), lock);
  {
    ChipTableEditor table(db, TableAccess::Change, 0ms);
    EXPECT_TRUE(std::filesystem::exists(lock));
    // The second change is refused with TableBusyError while the first holds the lock.
    EXPECT_THROW(ChipTableEditor(db, TableAccess::Change, 0ms), TableBusyError);
    table.add(kNewChip);
    table.save();
  }
  // The lock file is removed when its holder goes.
  EXPECT_FALSE(std::filesystem::exists(lock));
  EXPECT_EQ(ChipTableEditor(db, TableAccess::Read).records().back(), kNewChipStored);
}

}  // namespace
}  // namespace brennik::chip_table
