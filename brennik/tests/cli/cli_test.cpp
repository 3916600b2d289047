// brennik-cli run in a scratch directory with --emulate: exit codes, the
// lines on standard output, and the files it writes or leaves alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "brennik/tests/cli/cli_fixture.h"

namespace {

TEST_F(CliTest, IdentifiesTheSampleChip) {
  const CliRun r = run("--emulate identify");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "\n+++ Начало определения чипа.\n  Am29F010. Объем: 131072 байт(а).\n--- Окончание определения чипа.\n");
}

TEST_F(CliTest, ReadsIntoANewFileAndNeverOverwritesOne) {
  put("chip.img", image(131072));
  CliRun r = run("--emulate --emulate-image chip.img read saved.bin");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(contents("saved.bin"), image(131072));
  EXPECT_NE(r.out.find("  Содержимое сохранено в файле: \"saved.bin\".\n"), std::string::npos) << r.out;

  put("keep.bin", "mine");
  r = run("--emulate read keep.bin");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.out.find("  Такой файл существует: \"keep.bin\"!\n"), std::string::npos) << r.out;
  EXPECT_EQ(contents("keep.bin"), "mine");
}

TEST_F(CliTest, WritesAFileOfTheChipsSizeAndDeclinesOthers) {
  put("right.bin", image(131072));
  CliRun r = run("--emulate write right.bin");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  Чип записан без ошибок.\n--- Окончание записи чипа.\n"), std::string::npos) << r.out;

  put("small.bin", image(1000));
  r = run("--emulate write small.bin");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.out.find("  Размер файла меньше размера чипа!\n  Операция записи отменена пользователем!\n"),
            std::string::npos)
      << r.out;

  // Data-in block 33 is the first of the verification (32 go to the erase check).
  r = run("--emulate --emulate-faults 'seed=2 flip@33:1' write right.bin");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.out.find("  Чип имеет: 1 ошибок(у/и)\n"), std::string::npos) << r.out;
}

TEST_F(CliTest, AStalledTransferIsWaitedForUpToTheLimitThenEndsTheRun) {
  const CliRun r = run("--emulate --emulate-instant --emulate-faults 'seed=1 stall@2:0' --wait-limit 2 identify");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "\n+++ Начало определения чипа.\n");
  const std::string line = "Критическая ошибка: Из USB не считано :16 байт! Ошибка приема ответа от программатора!";
  EXPECT_EQ(afterTableLine(r.err), line + " Подождать.\n" + line + " Подождать.\n" + line + " Завершить.\n" +
                                     "brennik-cli: обмен с программатором не завершился вовремя, а --wait-limit "
                                     "исчерпан\n");
}

TEST_F(CliTest, OutputThatCannotBeWrittenEndsTheRunWithCodeOne) {
  for (const char* args : {"--emulate identify", "--emulate read out.bin", "--emulate erase"}) {
    const CliRun r = run(std::string(args) + " >/dev/full");
    EXPECT_EQ(r.exitCode, 1) << args;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin")) << args;
    // One closing line, the true one.
    EXPECT_TRUE(r.err.ends_with("\nbrennik-cli: standard output or error could not be written\n")) << r.err;
    EXPECT_EQ(r.err.find("reported a failure"), std::string::npos) << r.err;
  }
}

// A run cut short writes no --report: one from an earlier run stays as it
// was, and none appears where there was none.
TEST_F(CliTest, ASignalMidReadEndsTheRunAndRemovesTheUnfinishedFile) {
  put("chip.img", image(131072));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(dir / "part.bin");
    std::filesystem::remove(dir / "rep.json");
    const bool earlierReport = signal != SIGINT;
    if (earlierReport) put("rep.json", "the earlier run's\n");
    // Two seconds of paced transfer: the signal comes long before the end.
    bool signalled = false;
    const CliRun r = runAndSignal(
        "--emulate --emulate-image chip.img --emulate-rate 65536 --report rep.json read part.bin", signal,
        [](const std::string& out) { return out.find("  Производится чтение.\n") != std::string::npos; }, signalled);
    const std::string& text = r.out;
    EXPECT_TRUE(signalled) << text;
    ASSERT_NE(r.exitCode, -1) << "ended by signal " << r.endSignal;
    EXPECT_EQ(r.exitCode, 128 + signal);  // 130 for Ctrl-C
    EXPECT_FALSE(std::filesystem::exists(dir / "part.bin"));
    const std::string err = afterTableLine(contents("stderr.txt"));
    EXPECT_TRUE(err.ends_with("brennik-cli: прервано\n")) << err;
    // One closing line, the true one.
    EXPECT_EQ(err.find("сообщила о неудаче"), std::string::npos) << err;
    // The operation unwound and closed its bracket.
    EXPECT_NE(text.find("  Операция остановлена пользователем.\n--- Окончание чтения чипа.\n"), std::string::npos)
        << text;
    if (earlierReport) {
      EXPECT_EQ(contents("rep.json"), "the earlier run's\n");
    }
    // Nothing else was left in the folder (no hidden sibling of the output either).
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, earlierReport ? 3U : 2U);  // chip.img and stderr.txt (and rep.json)
  }
}

// Started with a signal ignored (nohup, `&` in a script), the program
// leaves it ignored: sent mid-read, it changes nothing, and the read ends
// whole and saved.
TEST_F(CliTest, ASignalIgnoredAtStartStaysIgnored) {
  const std::string chip = image(131072);
  put("chip.img", chip);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(dir / "nh.bin");
    // Inherited through the shell and exec, as nohup hands it on.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous{};
    ::sigaction(signal, &ignore, &previous);
    bool signalled = false;
    const CliRun r = runAndSignal(
        "--emulate --emulate-image chip.img --emulate-rate 262144 --report rep.json read nh.bin", signal,
        [](const std::string& out) { return out.find("  Производится чтение.\n") != std::string::npos; }, signalled);
    ::sigaction(signal, &previous, nullptr);
    EXPECT_TRUE(signalled) << r.out;
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(contents("nh.bin"), chip);
    EXPECT_NE(contents("rep.json").find("\"result\": \"ok\""), std::string::npos);
    EXPECT_EQ(r.err.find("interrupted"), std::string::npos) << r.err;
  }
}

// Whether user nobody may run `program` (every folder above it open to others).
bool RunnableByNobody(const char* program) {
  const pid_t child = ::fork();
  if (child == 0) {
    const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    ::_exit(dropped && ::access(program, X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A read whose file cannot be made says why, in the system's words, and
// what to do.
TEST_F(CliTest, AFileToSaveToThatCannotBeMadeSaysWhy) {
  std::filesystem::create_directories(dir / "ro");
  std::filesystem::create_directories(dir / "d");
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                               std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  // Root may write anywhere: the program runs as nobody then, in a folder it
  // may enter, with the table beside it there. A build under a folder closed
  // to others (a clone in a mode-700 home) cannot be run by nobody at all.
  if (::geteuid() == 0) {
    if (!RunnableByNobody(BRENNIK_CLI)) {
      GTEST_SKIP() << "nobody (uid 65534) cannot run " << BRENNIK_CLI
                   << ": a folder above the build is closed to others";
    }
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir / "chips.db");
    launcher = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  struct Case {
    const char* file;
    const char* cause;
  };
  for (const Case& c : {
           Case{"ro/x.bin", "«ro/x.bin»: отказано в доступе; сохраните в папку, куда вам можно писать"},
           Case{"d", "«d»: это каталог; это папка: назовите файл в ней"},
           Case{"no/x.bin", "«no/x.bin»: нет такого файла или каталога; такой папки нет: создайте её или назовите другую"},
       }) {
    SCOPED_TRACE(c.file);
    const CliRun r = run(std::string("--emulate read ") + c.file);
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_TRUE(afterTableLine(r.err).ends_with("brennik-cli: файл для сохранения не удалось создать: " +
                                                std::string(c.cause) + "\n"))
        << r.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir / "ro"));
  EXPECT_TRUE(std::filesystem::is_empty(dir / "d"));
}

TEST_F(CliTest, SaysWhichChipTableItFound) {
  // Nothing here: the sample the build puts where an installed program finds its own.
  CliRun r = run("--emulate identify");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.rfind("brennik-cli: таблица чипов /", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("/share/brennik/chips.db (образец из установки)\n"), std::string::npos) << r.err;

  // The user's data folder comes before it, the working directory before both.
  std::filesystem::create_directories(dir / "xdg/brennik");
  const std::string start = "brennik-cli: таблица чипов ";
  std::filesystem::copy_file(r.err.substr(start.size(), r.err.find(" (") - start.size()), dir / "xdg/brennik/chips.db");
  r = run("--emulate identify");
  EXPECT_EQ(r.err, start + (dir / "xdg/brennik/chips.db").string() + " (папка данных пользователя)\n" +
                       EmulatorLine + "Am29F010 (код 0120, 128 КБ)\n");
  std::filesystem::copy_file(dir / "xdg/brennik/chips.db", dir / "chips.db");
  r = run("--emulate identify");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, start + (dir / "chips.db").string() + " (рабочая папка)\n" + EmulatorLine +
                       "Am29F010 (код 0120, 128 КБ)\n");
}

TEST_F(CliTest, AnUnusableChipTableIsFatalAndSaysWhichAndWhy) {
  put("text.db", "not a table at all");
  const std::pair<const char*, const char*> cases[] = {
      {"--chips nowhere.db", "таблицу чипов «nowhere.db» нельзя использовать: не удалось открыть nowhere.db: "},
      {"--chips=text.db", "таблицу чипов «text.db» нельзя использовать: не читаемая таблица Paradox"},
  };
  for (const auto& [option, reason] : cases) {
    const CliRun r = run(std::string("--emulate ") + option + " identify");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("Ошибка при открытии базы данных чипов!\nПрограмма будет аварийно завершена.\nbrennik-cli: " +
                              std::string(reason), 0),
              0U)
        << r.err;
  }
}

TEST_F(CliTest, VerifyComparesWithoutWritingAndReportsWhereItDiffers) {
  std::string bytes = image(131072);
  put("chip.img", bytes);
  put("same.bin", bytes);
  CliRun r = run("--emulate --emulate-image chip.img verify same.bin");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  Чип совпадает с файлом.\n--- Окончание проверки чипа.\n"), std::string::npos) << r.out;
  EXPECT_EQ(afterTableLine(r.err).rfind("sum16 ", 0), 0U) << r.err;

  bytes[0x00123] = static_cast<char>(bytes[0x00123] ^ 0x10);
  bytes[0x1FFFE] = static_cast<char>(bytes[0x1FFFE] ^ 0x01);
  put("other.bin", bytes);
  r = run("--emulate --emulate-image chip.img verify other.bin");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.out.find("  Чип отличается от файла в: 2 байт(ах).\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("\nразличающихся байт: 2, первый по адресу 00123, последний по адресу 1FFFE\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("\nbrennik-cli: чип отличается от файла в 2 байтах"), std::string::npos) << r.err;
  EXPECT_EQ(contents("chip.img"), image(131072));
}

TEST_F(CliTest, AWrongSizedFileSaysBothSizesAndWhatToGive) {
  put("small.bin", image(1000));
  put("large.bin", image(131073));
  const std::pair<const char*, const char*> cases[] = {
      {"write small.bin", "  Операция записи отменена пользователем!\n"},
      {"verify large.bin", "  Операция проверки отменена пользователем!\n"},
  };
  for (const auto& [command, cancelled] : cases) {
    SCOPED_TRACE(command);
    const CliRun r = run(std::string("--emulate ") + command);
    EXPECT_EQ(r.exitCode, 5);
    // The log keeps its lines; nobody was asked, and the closing line says what to do.
    EXPECT_NE(r.out.find(cancelled), std::string::npos) << r.out;
    const std::string file = std::string(command).substr(std::string(command).find(' ') + 1);
    EXPECT_EQ(afterTableLine(r.err), "brennik-cli: в файле «" + file + "» " + (file == "small.bin" ? "1000" : "131073") +
                                         " байт, в чипе Am29F010 — 131072 байт: дайте образ ровно в 131072 байт "
                                         "(образ HEX или S-record может быть меньше)\n");
  }
}

TEST_F(CliTest, AnImageThatCannotBeReadIsRefusedBeforeTheProgrammerIsOpened) {
  std::filesystem::create_directory(dir / "folder");
  const std::pair<const char*, const char*> cases[] = {
      {"write nosuch.bin", "файла «nosuch.bin» нет; программатор не тронут"},
      {"verify nosuch.bin", "файла «nosuch.bin» нет; программатор не тронут"},
      {"write folder", "«folder» — папка, а не файл образа; программатор не тронут"},
      {"--all verify nosuch.bin", "файла «nosuch.bin» нет; программатор не тронут"},
  };
  for (const auto& [command, line] : cases) {
    SCOPED_TRACE(command);
    // (--all records no transcript.)
    const bool all = std::string(command).starts_with("--all");
    const CliRun r = run(std::string("--emulate ") + (all ? "" : "--transcript t.jsonl ") + command);
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "brennik-cli: " + std::string(line) + "\n");
    // Not one transfer with the programmer.
    EXPECT_FALSE(std::filesystem::exists(dir / "t.jsonl"));
  }
}

// A chip kept in a file between runs (--emulate-persist), and the blank check
// that guards a write without erase (--check-blank).
TEST_F(CliTest, AKeptChipCarriesAWriteToTheNextRunAndTheBlankCheckGuardsIt) {
  const std::string bytes = image(131072);
  put("right.bin", bytes);
  const std::string keep = "--emulate --emulate-instant --emulate-image chip.img --emulate-persist ";
  // The first run finds no file: the chip starts erased, and a write checked blank goes on.
  CliRun r = run(keep + "write --no-erase --check-blank right.bin");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  Проверяется чистота чипа перед записью.\n  Чип чист.\n"), std::string::npos) << r.out;
  EXPECT_EQ(contents("chip.img"), bytes);
  r = run(keep + "verify right.bin");
  EXPECT_EQ(r.exitCode, 0) << r.err;

  // Written once, the chip is not blank: the second write stops before programming.
  put("other.bin", image(131072, 5));
  r = run(keep + "write --no-erase --check-blank other.bin");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.out.find("  Чип не чист: по адресу 00000h байт 00h, а не FFh. Запись не начата.\n"
                       "--- Окончание записи чипа.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("  Чип записывается подождите..."), std::string::npos) << r.out;
  EXPECT_TRUE(r.err.ends_with("brennik-cli: чип не чист (строка выше называет первый байт, не равный FFh): сотрите "
                              "его сначала или пишите без --check-blank\n"))
      << r.err;
  EXPECT_EQ(contents("chip.img"), bytes);

  // Without the option a kept image is read, never written.
  r = run("--emulate --emulate-instant --emulate-image chip.img erase");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(contents("chip.img"), bytes);
  r = run(keep + "erase");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(contents("chip.img"), std::string(131072, '\xFF'));

  const std::pair<const char*, const char*> refused[] = {
      {"--emulate --emulate-persist identify", "--emulate-persist: нужен --emulate-image ФАЙЛ (в нём хранится чип)"},
      {"--emulate read --check-blank", "--check-blank относится к write"},
  };
  for (const auto& [args, line] : refused) {
    r = run(args);
    EXPECT_EQ(r.exitCode, 4) << args;
    EXPECT_EQ(r.err, "brennik-cli: " + std::string(line) + "\nподробнее: brennik-cli --help\n");
  }
}

// Both the window and brennik-cli emulate the table's first chip they can
// erase and write, and say which.
TEST_F(CliTest, TheEmulatedChipIsTheTablesFirstThatTheEmulatorCanEraseAndWrite) {
  std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir / "mine.db");
  CliRun r = run("--chips mine.db --emulate identify");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, std::string(EmulatorLine) + "Am29F010 (код 0120, 128 КБ)\n");

  ASSERT_EQ(run("--chips mine.db chips remove 0120").exitCode, 0);
  r = run("--chips mine.db --emulate identify");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, std::string(EmulatorLine) + "Am29F040 (код 01A4, 512 КБ)\n");
  EXPECT_NE(r.out.find("  Am29F040. Объем: 524288 байт(а).\n"), std::string::npos) << r.out;
  // A Code given by hand is still looked up, and said so when missing.
  r = run("--chips mine.db --emulate --emulate-chip 0120 identify");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.err, "brennik-cli: чипа с кодом 0120 в таблице чипов нет\n");
}

TEST_F(CliTest, TheReportHoldsTheRunInJson) {
  put("chip.img", image(131072));
  put("right.bin", image(131072));
  CliRun r = run("--emulate --emulate-image chip.img --report=run.json verify right.bin");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string ok = contents("run.json");
  EXPECT_EQ(ok.rfind("{\"operation\": \"verify\", \"chip\": {\"code\": \"0120\", \"name\": \"Am29F010\", "
                     "\"size\": 131072}, \"result\": \"ok\", \"exit_code\": 0, \"seconds\": ",
                     0),
            0U)
      << ok;
  EXPECT_NE(ok.find("\"mismatches\": {\"count\": 0, \"first\": null, \"last\": null, \"not_programmed_bits\": 0, "
                    "\"not_erased_bits\": 0, \"list\": []}, \"reason\": null}\n"),
            std::string::npos)
      << ok;

  // Data-in block 33 is the first of the verification (32 go to the erase check).
  r = run("--emulate --emulate-faults 'seed=2 flip@33:1' --report run.json write right.bin");
  EXPECT_EQ(r.exitCode, 5);
  const std::string failed = contents("run.json");
  EXPECT_NE(failed.find("\"result\": \"failed\", \"exit_code\": 5, "), std::string::npos) << failed;
  EXPECT_NE(failed.find("\"mismatches\": {\"count\": 1, \"first\": \"0"), std::string::npos) << failed;
  EXPECT_NE(failed.find("\"crc32\": \""), std::string::npos) << failed;

  r = run("--emulate --chips nowhere.db --report run.json identify");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(contents("run.json"),
            "{\"operation\": \"identify\", \"chip\": null, \"result\": \"ended\", \"exit_code\": 1, \"seconds\": " +
                contents("run.json").substr(contents("run.json").find("\"seconds\": ") + 11));
  // The report says why, as the closing line does.
  EXPECT_NE(contents("run.json").find(", \"reason\": \"таблицу чипов «nowhere.db» нельзя использовать: "),
            std::string::npos)
      << contents("run.json");

  r = run("--emulate --report no/such/dir/run.json identify");
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, AChipWithoutAUsableIdIsChosenByItsCode) {
  CliRun r = run("--emulate --chip 1e64 identify");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("  Чип выбран вручную: AT28C64B. Объем: 8192 байт(а).\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Считаны коды: \""), std::string::npos) << r.out;

  r = run("--emulate --chip ABCD identify");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_EQ(afterTableLine(r.err), "brennik-cli: --chip: в таблице чипов нет записи с таким кодом\n");
}

TEST_F(CliTest, CodesOfOnlyZerosSayTheSocketLooksEmpty) {
  // A killed run's answer left waiting is read as the ID: sixteen zero bytes.
  const CliRun r = run("--emulate --emulate-faults 'waiting@1:0' identify");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.out.find("  Чип не определен!\n  Считаны коды: \"00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\"\n"
                       "  Коды 0000/FFFF: вероятно, в панели нет микросхемы или плохой контакт.\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(afterTableLine(r.err),
            "brennik-cli: ни один чип не ответил (все прочитанные коды 0000 или FFFF): вероятно, панель пуста или "
            "вывод без контакта; вставьте чип и повторите\n");
}

TEST_F(CliTest, BadArgumentsAreUsageErrors) {
  for (const char* args : {"", "frobnicate", "read a b", "write", "identify extra", "--wait-limit x identify",
                           "--no-erase read", "--emulate-faults 'jam@1' identify", "--bogus identify", "verify",
                           "--chip 12345 identify", "--chip=XYZW identify", "--emulate=1 identify"}) {
    const CliRun r = run(args);
    EXPECT_EQ(r.exitCode, 4) << args;
    // The reason and where to look, not the whole help that scrolls it away.
    EXPECT_TRUE(r.err.starts_with("brennik-cli: ")) << args << ": " << r.err;
    EXPECT_TRUE(r.err.ends_with("\nподробнее: brennik-cli --help\n")) << args << ": " << r.err;
    EXPECT_EQ(linesOf(r.err).size(), 2u) << args << ": " << r.err;
    EXPECT_EQ(r.out, "") << args;
  }
}

TEST_F(CliTest, AMistypedOptionOrCommandGetsTheNearestName) {
  struct Case {
    const char* args;
    const char* line;  // the first line on standard error
  };
  for (const Case c : {
           Case{"--emulat identify", "неизвестный параметр --emulat: может быть, --emulate?"},
           Case{"--emulate-imge=x identify", "неизвестный параметр --emulate-imge: может быть, --emulate-image?"},
           Case{"--lsit", "неизвестный параметр --lsit: может быть, --list?"},
           Case{"--trans t.jsonl identify", "неизвестный параметр --trans: может быть, --transcript?"},
           Case{"--emulate idenitfy", "неизвестная команда idenitfy: может быть, identify?"},
           Case{"--emulate verfy x.bin", "неизвестная команда verfy: может быть, verify?"},
           Case{"chips lst", "неизвестная команда chips lst: может быть, chips list?"},
           Case{"--bogus identify", "неизвестный параметр --bogus"},
           Case{"frobnicate", "неизвестная команда frobnicate"},
       }) {
    const CliRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 4) << c.args;
    EXPECT_EQ(r.err, std::string("brennik-cli: ") + c.line + "\nподробнее: brennik-cli --help\n") << c.args;
  }
}

TEST_F(CliTest, HelpIsShownOnStandardOutputAndIsNoError) {
  for (const char* args : {"--help", "-h"}) {
    const CliRun r = run(args);
    EXPECT_EQ(r.exitCode, 0) << args;
    EXPECT_EQ(r.out.rfind("Запуск: brennik-cli", 0), 0u) << args;
  }
}

}  // namespace
