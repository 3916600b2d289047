// brennik-cli run in a scratch directory with --emulate: exit codes, the
// lines on standard output, and the files it writes or leaves alone.
#include <gtest/gtest.h>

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
  }
}

TEST_F(CliTest, ASignalMidReadEndsTheRunAndRemovesTheUnfinishedFile) {
  put("chip.img", image(131072));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(dir / "part.bin");
    // Two seconds of paced transfer: the signal comes long before the end.
    bool signalled = false;
    const CliRun r = runAndSignal(
        "--emulate --emulate-image chip.img --emulate-rate 65536 read part.bin", signal,
        [](const std::string& out) { return out.find("  Производится чтение.\n") != std::string::npos; }, signalled);
    const std::string& text = r.out;
    EXPECT_TRUE(signalled) << text;
    ASSERT_NE(r.exitCode, -1) << "ended by signal " << r.endSignal;
    EXPECT_EQ(r.exitCode, 128 + signal);  // 130 for Ctrl-C
    EXPECT_FALSE(std::filesystem::exists(dir / "part.bin"));
    const std::string err = afterTableLine(contents("stderr.txt"));
    EXPECT_TRUE(err.ends_with("brennik-cli: прервано\n")) << err;
    // The operation unwound and closed its bracket.
    EXPECT_NE(text.find("  Операция остановлена пользователем.\n--- Окончание чтения чипа.\n"), std::string::npos)
        << text;
    // Nothing else was left in the folder (no hidden sibling of the output either).
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2U);  // chip.img and stderr.txt
  }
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
  EXPECT_EQ(r.err, start + (dir / "xdg/brennik/chips.db").string() + " (папка данных пользователя)\n");
  std::filesystem::copy_file(dir / "xdg/brennik/chips.db", dir / "chips.db");
  r = run("--emulate identify");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, start + (dir / "chips.db").string() + " (рабочая папка)\n");
}

TEST_F(CliTest, AnUnusableChipTableIsFatalAndSaysWhichAndWhy) {
  put("text.db", "not a table at all");
  const std::pair<const char*, const char*> cases[] = {
      {"--chips nowhere.db", "таблицу чипов «nowhere.db» нельзя использовать: cannot open nowhere.db: "},
      {"--chips=text.db", "таблицу чипов «text.db» нельзя использовать: not a readable Paradox table"},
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

TEST_F(CliTest, AWrongSizedFileSaysWhyBesidesTheCancelLine) {
  put("small.bin", image(1000));
  const CliRun r = run("--emulate write small.bin");
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.out.find("  Операция записи отменена пользователем!\n"), std::string::npos) << r.out;
  EXPECT_EQ(afterTableLine(r.err),
            "brennik-cli: ответ «Отмена» на: Размер файла меньше размера чипа!\n"
            "brennik-cli: файл меньше чипа: его размер должен быть ровно размером чипа\n");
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
