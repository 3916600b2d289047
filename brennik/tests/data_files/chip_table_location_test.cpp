// The chip table's lookup: --chips, the working directory, the user's data
// folder, then the sample installed beside the program.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "brennik/platform/data_files/chip_table_location.h"
#include "testsupport/temp_dir.h"

namespace brennik::data_files {
namespace {

namespace fs = std::filesystem;

// Bit flags, so one row's tables field can name any mix of places: 0 means none holds a table, and
// Cwd | User | Installed is 7, all three.
enum Place : unsigned { Cwd = 1, User = 2, Installed = 4 };

struct Row {
  const char* name;
  unsigned tables;                   // which places hold a chips.db
  // The value given to --chips, or nullopt when the option is absent.
  std::optional<std::string> option;
  // The place the lookup is expected to report the table came from.
  TableSource source;
  std::string expected;              // "root/..." is in the scratch root; others as they stand
};

// Each test gets a fresh TempDir through the fixture, so tables put for one row never appear in
// the next.
class ChipTableLookup : public testing::TestWithParam<Row> {
 protected:
  // Parent folders are made first because ofstream does not create directories; only the file's
  // presence matters, not its text.
  void put(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "table";
  }
  testsupport::TempDir root;
};

TEST_P(ChipTableLookup, TakesTheFirstPlaceHoldingATable) {
  const Row& row = GetParam();
  // The installed place is programFolder prefix/bin joined with the relative "../share", which is
  // why the sample is put at prefix/share/brennik/chips.db below.
  LookupPlaces places{root / "work", root / "data", root / "prefix/bin", "../share"};
  // The working directory exists in every row, even when it holds no table, so only the table's
  // presence decides the result.
  fs::create_directories(places.workingDirectory);
  if ((row.tables & Cwd) != 0) put(root / "work/chips.db");
  if ((row.tables & User) != 0) put(root / "data/brennik/chips.db");
  if ((row.tables & Installed) != 0) put(root / "prefix/share/brennik/chips.db");

  const TableLocation found = FindChipTable(row.option, places);
  EXPECT_EQ(found.source, row.source);
  // A "root/" prefix is swapped for the scratch root, e.g. "root/data/brennik/chips.db" becomes
  // root/data/brennik/chips.db; "/t/mine.db" and a bare "chips.db" are compared as written, so a
  // hit in the working directory comes back relative.
  const fs::path expected = row.expected.starts_with("root/") ? root.path() / row.expected.substr(5) : fs::path(row.expected);
  EXPECT_EQ(found.path, expected);
}

// OptionEvenWhenMissing shows the option wins without the file existing; NoneFound still returns
// the plain name "chips.db". The last argument names each case after its row.
INSTANTIATE_TEST_SUITE_P(
    Places, ChipTableLookup,
    testing::Values(
        Row{"OptionOverAll", Cwd | User | Installed, "/t/mine.db", TableSource::Option, "/t/mine.db"},
        Row{"OptionEvenWhenMissing", 0, "nowhere.db", TableSource::Option, "nowhere.db"},
        Row{"WorkingDirectoryFirst", Cwd | User | Installed, std::nullopt, TableSource::WorkingDirectory, "chips.db"},
        Row{"UserDataNext", User | Installed, std::nullopt, TableSource::UserData, "root/data/brennik/chips.db"},
        Row{"InstalledLast", Installed, std::nullopt, TableSource::Installed, "root/prefix/share/brennik/chips.db"},
        Row{"NoneFound", 0, std::nullopt, TableSource::NotFound, "chips.db"}),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

TEST(ChipTableLookupPlaces, AFolderNamedChipsDbIsNoTable) {
  testsupport::TempDir root;
  // Directories called chips.db in the first two places must not count as tables.
  fs::create_directories(root / "work/chips.db");
  fs::create_directories(root / "data/brennik/chips.db");
  const TableLocation found = FindChipTable(std::nullopt, {root / "work", root / "data", {}, "../share"});
  EXPECT_EQ(found.source, TableSource::NotFound);
  EXPECT_EQ(found.path, "chips.db");
}

TEST(ChipTableLookupPlaces, EmptyPlacesAreSkipped) {
  // Empty paths for all three places must still yield NotFound.
  EXPECT_EQ(FindChipTable(std::nullopt, {{}, {}, {}, "../share"}).source, TableSource::NotFound);
}

TEST(ChipTableLookupPlaces, UserDataHomeFollowsTheBaseDirectoryRules) {
  // An absolute value is used as it is; otherwise the home folder plus .local/share, and with no
  // absolute home the answer is an empty path.
  EXPECT_EQ(UserDataHome("/x/data", "/home/u"), "/x/data");
  EXPECT_EQ(UserDataHome(nullptr, "/home/u"), "/home/u/.local/share");
  EXPECT_EQ(UserDataHome("", "/home/u"), "/home/u/.local/share");           // set but empty: the default
  EXPECT_EQ(UserDataHome("relative/data", "/home/u"), "/home/u/.local/share");  // relative: ignored
  EXPECT_EQ(UserDataHome(nullptr, nullptr), "");
  EXPECT_EQ(UserDataHome(nullptr, "relative"), "");
}

TEST(ChipTableLookupPlaces, CurrentPlacesAreThisProcesssOwn) {
  const LookupPlaces places = CurrentPlaces();
  // The program folder must hold this test binary itself, and the data path from it must stay
  // relative so it is joined to that folder.
  EXPECT_EQ(places.workingDirectory, fs::current_path());
  EXPECT_TRUE(fs::exists(places.programFolder / "brennik_data_files_tests")) << places.programFolder;
  EXPECT_TRUE(places.dataFromProgram.is_relative()) << places.dataFromProgram;
}

TEST(ChipTableLookupPlaces, TheLineNamesTheTableAndWhereItCameFrom) {
  // No catalogue is bound here: the texts as written.
  const std::string line = DescribeInLine({"/t/share/brennik/chips.db", TableSource::Installed});
  // The one-line form is the path followed by the source in parentheses; for NotFound only the
  // phrase is checked, not the rest of the line.
  EXPECT_EQ(line, "таблица чипов /t/share/brennik/chips.db (образец из установки)");
  EXPECT_NE(DescribeInLine({"chips.db", TableSource::NotFound}).find("таблица чипов не найдена"), std::string::npos);
  // Describe is the capitalised form, with a colon after the label.
  EXPECT_EQ(Describe({"/t/chips.db", TableSource::UserData}),
            "Таблица чипов: /t/chips.db (папка данных пользователя)");
}

}  // namespace
}  // namespace brennik::data_files
