// brennik-cli chips ...: the chip table listed and changed from the command
// line, with no programmer, and a chip added there identified at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
  // Each test starts from a fresh copy of the built sample, saved as chips.db in its own scratch
  // folder, so a run that finds its table in the working folder changes only this copy; copy_file
  // throws if chips.db is already there.
  void SetUp() override { std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir / "chips.db"); }
};

// The Size column is kilobits: the bytes go beside it, and a reader at a
// terminal gets the columns named; a script reads the records alone.
TEST_F(ChipsCliTest, ChipsListShowsTheBytesAndNamesItsColumnsOnlyAtATerminal) {
  // The output is a pipe, so only the record comes, with no header. Size is kilobits: 1M bits is
  // 131072 bytes, shown beside it as 128 KB.
  const CliRun piped = run("chips list 0120");
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.out, "0120\tAm29F010\t1M — 128 KB\t4\t1\t255\n");
  // Without script(1), the terminal half is skipped rather than failed, since the piped half has
  // already been checked.
  if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) to give it a terminal";
  // script(1) runs it with a terminal for its output, whose lines end in "\r\n".
  const std::string command = "cd '" + dir.path().string() + "' && XDG_DATA_HOME='" + (dir / "xdg").string() +
                              "' /usr/bin/script -qec \"'" BRENNIK_CLI "' chips list 0120 2>/dev/null\" /dev/null";
  // script's -q keeps its own banner out, -e passes back the program's exit status, and /dev/null
  // takes its typescript. Standard error is dropped inside, so only standard output is read here.
  std::FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string shown;
  char buffer[512];
  // Each fread result is appended by its count n, and the loop ends once fread returns 0.
  for (std::size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) shown.append(buffer, n);
  // pclose gives the shell's wait status, so 0 means the run under script exited with 0 too.
  EXPECT_EQ(::pclose(pipe), 0);
  // At a terminal the header line comes first, and the terminal turns each "\n" into "\r\n".
  EXPECT_EQ(shown, "Code\tName\tSize\ttErase\ttWrite\tType\r\n0120\tAm29F010\t1M — 128 KB\t4\t1\t255\r\n");
}

TEST_F(ChipsCliTest, AnAddedChipIsIdentifiedAtOnceAndCanBeRemoved) {
  const std::string original = contents("chips.db");
  // The code comes back upper-cased, '$2' is taken as tWrite 2, 0xFF as Type 255, and 64K kilobits
  // shows as 8 KB. The save first keeps the old bytes in chips.db.bak.
  CliRun r = run("chips add 12ab 'Мой чип' 64K 0 '$2' 0xFF");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "12AB\tМой чип\t64K — 8 KB\t0\t2\t255\n");
  EXPECT_EQ(contents("chips.db.bak"), original);

  // The emulated chip 12AB is looked up in the changed table at once: 64K kilobits make 8192
  // bytes.
  r = run("--emulate --emulate-chip 12AB identify");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  Мой чип. Объем: 8192 байт(а).\n"), std::string::npos) << r.out;

  // The filter matches names in any letter case, Cyrillic too, and a piece of a name finds it:
  // "at29c01" finds only AT29C010A.
  r = run("chips list МОЙ");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "12AB\tМой чип\t64K — 8 KB\t0\t2\t255\n");
  r = run("chips list at29c01");
  EXPECT_EQ(r.out, "1FD5\tAT29C010A\t1M — 128 KB\t0\t0\t65024\n");
  // The full list starts with 0115 and has 34 lines: 33 sample records plus 12AB.
  r = run("chips list");
  EXPECT_EQ(r.out.rfind("0115\tAm27C64\t64K — 8 KB\t0\t2\t255\n", 0), 0u) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 34);

  // Removal takes the code in any case and gives back the table byte for byte. A second removal
  // finds nothing and fails with 5, naming the table.
  r = run("chips remove 12ab");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(contents("chips.db"), original);
  r = run("chips remove 12AB");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.err.find("brennik-cli: чипа с кодом 12AB в "), std::string::npos) << r.err;
}

// other.db is a hard link to chips.db. The save puts a new file in chips.db's place rather than
// writing into it, so the link still holds the old bytes and the run warns with the count of such
// links.
TEST_F(ChipsCliTest, OtherNamesOfTheTableKeepTheOldTableAndAreNamed) {
  const std::string original = contents("chips.db");
  std::filesystem::create_hard_link(dir / "chips.db", dir / "other.db");
  const CliRun r = run("chips add 12ab X 64K 0 2 255");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("chips.db теперь новый файл; 1 другая жёсткая ссылка на него по-прежнему ведёт к старой таблице\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(contents("other.db"), original);
  EXPECT_NE(contents("chips.db"), original);
}

TEST_F(ChipsCliTest, RefusedInputLeavesTheTableAlone) {
  const std::string original = contents("chips.db");
  // Each refusal must exit 4 with its reason: a duplicate code, a lower-case size unit, a
  // 41-character name against the field's 40, a Type above 16 bits, a non-number, too few
  // arguments, and missing or unknown subcommands.
  const std::pair<const char*, const char*> refused[] = {
      {"chips add 1F5D Again 64K 0 2 255",
       "отказано: Code 1F5D уже есть в таблице (AT29C512); чтобы добавить его заново, сначала выполните "
       "brennik-cli chips remove 1F5D\n"},
      {"chips add 1234 X 64k 0 2 255", "Size «64k»"},
      {"chips add 1234 0123456789012345678901234567890123456789X 64K 0 2 255", "длиннее поля Name таблицы (40"},
      {"chips add 1234 X 64K 0 2 70000", "Type «70000»"},
      {"chips add 1234 X 64K x 2 255", "tErase «x»"},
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
  // No backup shows that every refusal came before any save began.
  EXPECT_FALSE(std::filesystem::exists(dir / "chips.db.bak"));
}

// Export writes the header in a fixed column order. A second export to an existing file fails with
// 5 and leaves it as it was.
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
  EXPECT_NE(r.err.find("строка 3: Size «3M»"), std::string::npos) << r.err;
  EXPECT_EQ(contents("chips.db"), original);

  // Without --replace, a code already present is skipped and named on standard output, and its
  // record stays (AT29C512). New codes go in. 0xFC00 is read as hex, which is 64512.
  put("more.csv", "Type,Code,Size,Name,tWrite,tErase\n255,AAAA,64K,New one,2,0\n0xFC00,1F5D,512K,Other,0,5\n");
  r = run("chips import more.csv");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("пропущен 1F5D: уже есть в таблице\n"), std::string::npos) << r.out;
  r = run("chips list 1F5D");
  EXPECT_EQ(r.out, "1F5D\tAT29C512\t512K — 64 KB\t5\t0\t64512\n");
  r = run("chips list aaaa");
  EXPECT_EQ(r.out, "AAAA\tNew one\t64K — 8 KB\t0\t2\t255\n");

  // With --replace the CSV becomes the whole table: only its two rows remain, in file order, and
  // 1F5D is now "Other".
  r = run("chips import more.csv --replace");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = run("chips list");
  EXPECT_EQ(r.out, "AAAA\tNew one\t64K — 8 KB\t0\t2\t255\n1F5D\tOther\t512K — 64 KB\t5\t0\t64512\n");

  // Importing the first export with --replace restores the original bytes, so export and import
  // round-trip the whole table.
  r = run("chips import list.csv --replace");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(contents("chips.db"), original);
}

// A table cut ten bytes short and a missing one both fail with 1 and are named. Neither is
// rewritten, created or backed up.
TEST_F(ChipsCliTest, AMissingOrDamagedTableIsNamedAndNeverRewritten) {
  std::string damaged = contents("chips.db");
  damaged.resize(damaged.size() - 10);
  put("damaged.db", damaged);
  for (const char* table : {"damaged.db", "nowhere.db"}) {
    const CliRun r = run(std::string("--chips ") + table + " chips add 1234 X 64K 0 2 255");
    EXPECT_EQ(r.exitCode, 1) << table;
    EXPECT_NE(r.err.find(std::string("brennik-cli: таблица чипов ") + table + ": "), std::string::npos) << r.err;
  }
  EXPECT_EQ(contents("damaged.db"), damaged);
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.db"));
  EXPECT_FALSE(std::filesystem::exists(dir / "damaged.db.bak"));
}

// Each success must be in the table. Each refusal must be exit 1 with the busy message and absent
// from it, and no run's record may vanish while it reports success.
TEST_F(ChipsCliTest, ConcurrentChangesKeepEveryRecordTheyReportAdded) {
  // Ten programs add a record each to one table at the same moment.
  constexpr std::size_t kRuns = 10;
  std::vector<pid_t> runs;
  for (std::size_t i = 0; i < kRuns; ++i) {
    char code[5];
    // The codes run "C000" to "C009". Four characters plus the terminator fill the five bytes.
    std::snprintf(code, sizeof code, "C0%02zX", i);
    const std::string script = "cd '" + dir.path().string() + "' && exec '" BRENNIK_CLI "' --chips chips.db chips add " +
                               code + " 'Chip " + std::to_string(i) + "' 64K 0 2 255 >out" + std::to_string(i) +
                               ".txt 2>err" + std::to_string(i) + ".txt";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t pid = 0;
    // Each run goes through /bin/sh so its output lands in its own files. All ten start before any
    // is waited on, so they overlap.
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    runs.push_back(pid);
  }
  std::vector<int> exitCodes;
  for (const pid_t pid : runs) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A run ended by a signal counts as -1, which fails both branches below.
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
      EXPECT_NE(contents("err" + std::to_string(i) + ".txt").find("сейчас изменяет другая программа"), std::string::npos)
          << contents("err" + std::to_string(i) + ".txt");
    }
  }
  // At least one run must get through, so the lock cannot turn every writer away.
  EXPECT_GT(added, 0);
  // Line count: the sample's 33 plus one per reported add, so nothing extra went in either.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 33 + added);
  // The lock file is gone once every run has ended.
  EXPECT_FALSE(std::filesystem::exists(dir / ".chips.db.lock"));
}

TEST_F(ChipsCliTest, NamesRoundTripThroughCsvAndControlCharactersAreRefused) {
  const std::string original = contents("chips.db");
  // $(printf ...) makes the shell pass a real newline or tab inside the name. Both are refused
  // with 4.
  for (const char* name : {"\"$(printf 'two\\nlines')\"", "\"$(printf 'a\\tb')\""}) {
    const CliRun r = run(std::string("chips add 1234 ") + name + " 64K 0 2 255");
    EXPECT_EQ(r.exitCode, 4) << name << ": " << r.err;
    EXPECT_NE(r.err.find("есть управляющий символ"), std::string::npos) << r.err;
  }
  EXPECT_EQ(contents("chips.db"), original);
  static constexpr char kNulInName[] = "Code,Name,Size,tErase,tWrite,Type\n1234,A\0B,64K,0,2,255\n";
  put("nul.csv", std::string(kNulInName, sizeof kNulInName - 1));
  CliRun r = run("chips import nul.csv");
  EXPECT_EQ(r.exitCode, 4) << r.err;
  EXPECT_NE(r.err.find("строка 2: в Name «A\\x00B» есть управляющий символ (0x00)"), std::string::npos) << r.err;
  EXPECT_EQ(contents("chips.db"), original);

  // Every name add takes comes back from its export unchanged.
  for (const char* args : {"1234 ' lead and trail ' 64K 0 2 255", "1235 '\"Quoted\", and, commas' 64K 0 2 255",
                           "1236 'Кириллица-ПЗУ' 64K 0 2 255"}) {
    // These names have leading and trailing spaces, quotes and commas, and Cyrillic, all of which
    // the CSV must quote or carry unchanged.
    r = run(std::string("chips add ") + args);
    ASSERT_EQ(r.exitCode, 0) << args << ": " << r.err;
  }
  const std::string listed = run("chips list").out;
  const std::string table = contents("chips.db");
  ASSERT_EQ(run("chips export all.csv").exitCode, 0);
  // Exporting and then replacing from that export must give back the same list and the same table
  // bytes.
  r = run("chips import all.csv --replace");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(run("chips list").out, listed);
  EXPECT_EQ(contents("chips.db"), table);
  EXPECT_NE(listed.find("1234\t lead and trail \t64K — 8 KB"), std::string::npos) << listed;
}

TEST_F(ChipsCliTest, AChangeOfTheInstalledSampleGoesToTheUsersOwnTable) {
  // No table in the working folder or the user's: the one beside the program is found.
  std::filesystem::remove(dir / "chips.db");
  // The run names on standard error the table it used and where it was found. The sample's path is
  // cut out from between head and tail.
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

  // The change goes to a new table in the user's data folder, here under dir/xdg. That table is
  // made as a copy of the sample, so its .bak holds the sample's bytes.
  r = run("chips add 12ab 'Мой чип' 64K 0 2 255");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::filesystem::path mine = dir / "xdg" / "brennik" / "chips.db";
  EXPECT_NE(r.err.find("установленный образец " + sample + " никогда не меняется: изменение сделано в вашей собственной "
                       "таблице " + mine.string() + ", созданной сейчас как его копия\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(bytes(sample), sampleBytes);
  EXPECT_FALSE(std::filesystem::exists(sample + ".bak"));
  EXPECT_EQ(bytes(mine.string() + ".bak"), sampleBytes);

  r = run("chips list 12AB");
  EXPECT_EQ(r.out, "12AB\tМой чип\t64K — 8 KB\t0\t2\t255\n");
  // The next run finds the user's own table first and names where it came from.
  EXPECT_EQ(r.err, head + mine.string() + " (папка данных пользователя)\n");
  r = run("--emulate --emulate-chip 12AB identify");
  EXPECT_NE(r.out.find("  Мой чип. Объем: 8192 байт(а).\n"), std::string::npos) << r.out;
}

TEST_F(ChipsCliTest, ImportRefusalsNameTheirLinesWithAndWithoutReplace) {
  const std::string original = contents("chips.db");
  const std::string header = "Code,Name,Size,tErase,tWrite,Type\n";
  put("long.csv", header + "AAAA,Fine,64K,0,2,255\nBBBB,0123456789012345678901234567890123456789X,64K,0,2,255\n");
  put("twice.csv", header + "AAAA,One,64K,0,2,255\nBBBB,Two,64K,0,2,255\naaaa,Again,64K,0,2,255\n");
  // "Мой чип" as Windows-1251 saves it.
  put("cp1251.csv", header + "AAAA,\xCC\xEE\xE9 \xF7\xE8\xEF,64K,0,2,255\n");
  const std::pair<const char*, std::string> refused[] = {
      {"long.csv", "long.csv: строка 3: Name «0123456789012345678901234567890123456789X»"},
      {"twice.csv", "twice.csv: строки 2 и 4: код AAAA указан дважды; ничего не импортировано\n"},
      {"cp1251.csv", "cp1251.csv: строка 2: не текст UTF-8; ничего не импортировано: файл — не текст UTF-8 (выгрузка в "
                     "Windows-1251?); сначала перекодируйте его: iconv -f WINDOWS-1251 -t UTF-8 cp1251.csv > "
                     "cp1251.csv.utf8.csv\n"},
  };
  for (const auto& [csv, reason] : refused) {
    for (const std::string mode : {"", " --replace"}) {
      const CliRun r = run(std::string("chips import ") + csv + mode);
      EXPECT_EQ(r.exitCode, 4) << csv << mode;
      EXPECT_NE(r.err.find("brennik-cli: " + reason), std::string::npos) << csv << mode << ": " << r.err;
    }
  }
  EXPECT_EQ(contents("chips.db"), original);
  EXPECT_FALSE(std::filesystem::exists(dir / "chips.db.bak"));
}

TEST_F(ChipsCliTest, AnImportFromASlowSourceHoldsUpNoOtherChange) {
  // On the FIFO, the import's open and this one each block until the other end opens.
  ASSERT_EQ(::mkfifo((dir / "slow.csv").c_str(), 0600), 0);
  const std::string script = "cd '" + dir.path().string() + "' && exec '" BRENNIK_CLI
                             "' --chips chips.db chips import slow.csv >import-out.txt 2>import-err.txt";
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
  // The import reads its CSV, which has not ended: another change goes in meanwhile.
  const int fifo = ::open((dir / "slow.csv").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  // One row is written and the FIFO is left open, so the import is still reading when the other
  // add runs. That add must succeed, so the import holds no lock while it reads.
  const std::string first = "Code,Name,Size,tErase,tWrite,Type\nAAAA,From the FIFO,64K,0,2,255\n";
  ASSERT_EQ(::write(fifo, first.data(), first.size()), static_cast<ssize_t>(first.size()));
  const CliRun other = run("--chips chips.db chips add BBBB 'Meanwhile' 64K 0 2 255");
  EXPECT_EQ(other.exitCode, 0) << other.err;
  ::close(fifo);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << contents("import-err.txt");
  const std::string listed = run("chips list").out;
  EXPECT_NE(listed.find("AAAA\tFrom the FIFO\t"), std::string::npos) << listed;
  EXPECT_NE(listed.find("BBBB\tMeanwhile\t"), std::string::npos) << listed;
}

TEST_F(ChipsCliTest, TheInstalledSampleIsNeverChangedHoweverItIsReached) {
  // Found from the program's folder, as the table run without one shows.
  std::filesystem::remove(dir / "chips.db");
  const CliRun found = run("chips list 1F5D");
  const std::string head = "brennik-cli: таблица чипов ";
  const std::string tail = " (образец из установки)\n";
  ASSERT_NE(found.err.find(tail), std::string::npos) << found.err;
  const std::string sample = found.err.substr(head.size(), found.err.find(tail) - head.size());
  const std::string sampleBytes = contents(sample);
  // As the working directory's table (the sample's own folder, or a link to it), and named with --chips.
  std::filesystem::create_symlink(sample, dir / "chips.db");
  const std::string ways[] = {"", "--chips '" + sample + "' "};
  for (std::size_t k = 0; k < std::size(ways); ++k) {
    char code[5];
    // The codes are "5A00" and "5A01", one per way, so neither collides with the other.
    std::snprintf(code, sizeof code, "5A0%zu", k);
    const CliRun r = run(ways[k] + "chips add " + code + " 'Mine' 64K 0 2 255");
    EXPECT_EQ(r.exitCode, 0) << ways[k] << r.err;
    EXPECT_EQ(contents(sample), sampleBytes) << ways[k];
    EXPECT_FALSE(std::filesystem::exists(sample + ".bak")) << ways[k];
    // Each time, the record lands in the user's own table under xdg/brennik, while the sample
    // keeps its bytes and gets no .bak.
    EXPECT_NE(run("--chips xdg/brennik/chips.db chips list " + std::string(code)).out.find("\tMine\t"),
              std::string::npos)
        << ways[k];
  }
}

}  // namespace
