// brennik-cli chips ...: the chip table listed and changed from the command
// line, with no programmer, and a chip added there identified at once.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "brennik/tests/cli/cli_fixture.h"

namespace {

class ChipsCliTest : public CliTest {
 protected:
  void SetUp() override { std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir / "chips.db"); }
};

TEST_F(ChipsCliTest, AnAddedChipIsIdentifiedAtOnceAndCanBeRemoved) {
  const std::string original = contents("chips.db");
  CliRun r = run("chips add 12ab 'Мой чип' 64K 0 '$2' 0xFF");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "12AB\tМой чип\t64K\t0\t2\t255\n");
  EXPECT_EQ(contents("chips.db.bak"), original);

  r = run("--emulate --emulate-chip 12AB identify");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  Мой чип. Объем: 8192 байт(а).\n"), std::string::npos) << r.out;

  r = run("chips list МОЙ");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "12AB\tМой чип\t64K\t0\t2\t255\n");
  r = run("chips list at29c01");
  EXPECT_EQ(r.out, "1FD5\tAT29C010A\t1M\t0\t0\t65024\n");
  r = run("chips list");
  EXPECT_EQ(r.out.rfind("0115\tAm27C64\t64K\t0\t2\t255\n", 0), 0u) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 34);

  r = run("chips remove 12ab");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(contents("chips.db"), original);
  r = run("chips remove 12AB");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.err.find("no chip with Code 12AB"), std::string::npos) << r.err;
}

TEST_F(ChipsCliTest, OtherNamesOfTheTableKeepTheOldTableAndAreNamed) {
  const std::string original = contents("chips.db");
  std::filesystem::create_hard_link(dir / "chips.db", dir / "other.db");
  const CliRun r = run("chips add 12ab X 64K 0 2 255");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("chips.db is a new file now; its 1 other hard link still holds the old table\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(contents("other.db"), original);
  EXPECT_NE(contents("chips.db"), original);
}

TEST_F(ChipsCliTest, RefusedInputLeavesTheTableAlone) {
  const std::string original = contents("chips.db");
  const std::pair<const char*, const char*> refused[] = {
      {"chips add 1F5D Again 64K 0 2 255",
       "Code 1F5D is already in the table (AT29C512); brennik-cli chips remove 1F5D first to add it anew\n"},
      {"chips add 1234 X 64k 0 2 255", "Size \"64k\""},
      {"chips add 1234 0123456789012345678901234567890123456789X 64K 0 2 255", "longer than the table's Name field (40"},
      {"chips add 1234 X 64K 0 2 70000", "Type \"70000\""},
      {"chips add 1234 X 64K x 2 255", "tErase \"x\""},
      {"chips add 1234 X 64K 0 2", "chips add: нужны"},
      {"chips", "chips: нужна команда"},
      {"chips frob", "неизвестная команда chips frob"},
      {"chips import", "chips import: нужен"},
  };
  for (const auto& [args, reason] : refused) {
    const CliRun r = run(args);
    EXPECT_EQ(r.exitCode, 4) << args;
    EXPECT_NE(r.err.find(reason), std::string::npos) << args << ": " << r.err;
  }
  EXPECT_EQ(contents("chips.db"), original);
  EXPECT_FALSE(std::filesystem::exists(dir / "chips.db.bak"));
}

TEST_F(ChipsCliTest, ExportAndImportCsv) {
  CliRun r = run("chips export list.csv");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string exported = contents("list.csv");
  EXPECT_EQ(exported.rfind("Code,Name,Size,tErase,tWrite,Type\n0115,Am27C64,64K,0,2,255\n", 0), 0u);
  r = run("chips export list.csv");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(contents("list.csv"), exported);

  const std::string original = contents("chips.db");
  put("bad.csv", "Type,Code,Size,Name,tWrite,tErase\n255,AAAA,64K,New,2,0\n255,BBBB,3M,Bad,2,0\n");
  r = run("chips import bad.csv");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.err.find("line 3: Size \"3M\""), std::string::npos) << r.err;
  EXPECT_EQ(contents("chips.db"), original);

  put("more.csv", "Type,Code,Size,Name,tWrite,tErase\n255,AAAA,64K,New one,2,0\n0xFC00,1F5D,512K,Other,0,5\n");
  r = run("chips import more.csv");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("skipped 1F5D: already in the table\n"), std::string::npos) << r.out;
  r = run("chips list 1F5D");
  EXPECT_EQ(r.out, "1F5D\tAT29C512\t512K\t5\t0\t64512\n");
  r = run("chips list aaaa");
  EXPECT_EQ(r.out, "AAAA\tNew one\t64K\t0\t2\t255\n");

  r = run("chips import more.csv --replace");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = run("chips list");
  EXPECT_EQ(r.out, "AAAA\tNew one\t64K\t0\t2\t255\n1F5D\tOther\t512K\t5\t0\t64512\n");

  r = run("chips import list.csv --replace");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(contents("chips.db"), original);
}

TEST_F(ChipsCliTest, AMissingOrDamagedTableIsNamedAndNeverRewritten) {
  std::string damaged = contents("chips.db");
  damaged.resize(damaged.size() - 10);
  put("damaged.db", damaged);
  for (const char* table : {"damaged.db", "nowhere.db"}) {
    const CliRun r = run(std::string("--chips ") + table + " chips add 1234 X 64K 0 2 255");
    EXPECT_EQ(r.exitCode, 1) << table;
    EXPECT_NE(r.err.find(std::string("chip table ") + table + ": "), std::string::npos) << r.err;
  }
  EXPECT_EQ(contents("damaged.db"), damaged);
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "damaged.db.bak"));
}

TEST_F(ChipsCliTest, ConcurrentChangesKeepEveryRecordTheyReportAdded) {
  // Ten programs add a record each to one table at the same moment.
  constexpr std::size_t kRuns = 10;
  std::vector<pid_t> runs;
  for (std::size_t i = 0; i < kRuns; ++i) {
    char code[5];
    std::snprintf(code, sizeof code, "C0%02zX", i);
    const std::string script = "cd '" + dir.path().string() + "' && exec '" BRENNIK_CLI "' --chips chips.db chips add " +
                               code + " 'Chip " + std::to_string(i) + "' 64K 0 2 255 >out" + std::to_string(i) +
                               ".txt 2>err" + std::to_string(i) + ".txt";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    runs.push_back(pid);
  }
  std::vector<int> exitCodes;
  for (const pid_t pid : runs) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    exitCodes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  const std::string listed = run("chips list").out;
  int added = 0;
  for (std::size_t i = 0; i < kRuns; ++i) {
    char code[5];
    std::snprintf(code, sizeof code, "C0%02zX", i);
    const bool inTable = listed.find(std::string(code) + "\tChip " + std::to_string(i) + "\t") != std::string::npos;
    if (exitCodes[i] == 0) {
      ++added;
      EXPECT_TRUE(inTable) << code << " was reported added but is not in the table:\n" << listed;
    } else {
      // Refused, never lost silently: it waited for the others, then said so.
      EXPECT_EQ(exitCodes[i], 1) << contents("err" + std::to_string(i) + ".txt");
      EXPECT_FALSE(inTable) << code;
      EXPECT_NE(contents("err" + std::to_string(i) + ".txt").find("is being changed by another program"), std::string::npos)
          << contents("err" + std::to_string(i) + ".txt");
    }
  }
  EXPECT_GT(added, 0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 33 + added);
  EXPECT_FALSE(std::filesystem::exists(dir / ".chips.db.lock"));
}

TEST_F(ChipsCliTest, NamesRoundTripThroughCsvAndControlCharactersAreRefused) {
  const std::string original = contents("chips.db");
  for (const char* name : {"\"$(printf 'two\\nlines')\"", "\"$(printf 'a\\tb')\""}) {
    const CliRun r = run(std::string("chips add 1234 ") + name + " 64K 0 2 255");
    EXPECT_EQ(r.exitCode, 4) << name << ": " << r.err;
    EXPECT_NE(r.err.find("holds a control character"), std::string::npos) << r.err;
  }
  EXPECT_EQ(contents("chips.db"), original);
  static constexpr char kNulInName[] = "Code,Name,Size,tErase,tWrite,Type\n1234,A\0B,64K,0,2,255\n";
  put("nul.csv", std::string(kNulInName, sizeof kNulInName - 1));
  CliRun r = run("chips import nul.csv");
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("line 2: Name \"A\\x00B\" holds a control character (0x00)"), std::string::npos) << r.err;
  EXPECT_EQ(contents("chips.db"), original);

  // Every name add takes comes back from its export unchanged.
  for (const char* args : {"1234 ' lead and trail ' 64K 0 2 255", "1235 '\"Quoted\", and, commas' 64K 0 2 255",
                           "1236 'Кириллица-ПЗУ' 64K 0 2 255"}) {
    r = run(std::string("chips add ") + args);
    ASSERT_EQ(r.exitCode, 0) << args << ": " << r.err;
  }
  const std::string listed = run("chips list").out;
  const std::string table = contents("chips.db");
  ASSERT_EQ(run("chips export all.csv").exitCode, 0);
  r = run("chips import all.csv --replace");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(run("chips list").out, listed);
  EXPECT_EQ(contents("chips.db"), table);
  EXPECT_NE(listed.find("1234\t lead and trail \t64K"), std::string::npos) << listed;
}

TEST_F(ChipsCliTest, AChangeOfTheInstalledSampleGoesToTheUsersOwnTable) {
  // No table in the working folder or the user's: the one beside the program is found.
  std::filesystem::remove(dir / "chips.db");
  CliRun r = run("chips list 1F5D");
  const std::string head = "brennik-cli: таблица чипов ";
  const std::string tail = " (образец из установки)\n";
  ASSERT_EQ(r.err.rfind(head, 0), 0u) << r.err;
  ASSERT_NE(r.err.find(tail), std::string::npos) << r.err;
  const std::string sample = r.err.substr(head.size(), r.err.find(tail) - head.size());
  const auto bytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  const std::string sampleBytes = bytes(sample);

  r = run("chips add 12ab 'Мой чип' 64K 0 2 255");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::filesystem::path mine = dir / "xdg" / "brennik" / "chips.db";
  EXPECT_NE(r.err.find("the installed sample " + sample + " is never changed: the change was made in your own table " +
                       mine.string() + ", made now as a copy of it\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(bytes(sample), sampleBytes);
  EXPECT_FALSE(std::filesystem::exists(sample + ".bak"));
  EXPECT_EQ(bytes(mine.string() + ".bak"), sampleBytes);

  r = run("chips list 12AB");
  EXPECT_EQ(r.out, "12AB\tМой чип\t64K\t0\t2\t255\n");
  EXPECT_EQ(r.err, head + mine.string() + " (папка данных пользователя)\n");
  r = run("--emulate --emulate-chip 12AB identify");
  EXPECT_NE(r.out.find("  Мой чип. Объем: 8192 байт(а).\n"), std::string::npos) << r.out;
}

}  // namespace
