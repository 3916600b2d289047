// brennik-cli run in a scratch directory with --emulate: exit codes, the
// lines on standard output, and the files it writes or leaves alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

namespace {

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  CliRun run(const std::string& args) {
    const std::string errFile = (dir / "stderr.txt").string();
    const std::string command = "cd '" + dir.path().string() + "' && '" BRENNIK_CLI "' " + args + " 2>'" + errFile + "'";
    CliRun result;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = contents("stderr.txt");
    return result;
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  static std::string image(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13) ^ (i >> 8));
    return bytes;
  }

  testsupport::TempDir dir;
};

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
  EXPECT_EQ(r.err, line + " Подождать.\n" + line + " Подождать.\n" + line + " Завершить.\n");
}

TEST_F(CliTest, OutputThatCannotBeWrittenEndsTheRunWithCodeOne) {
  for (const char* args : {"--emulate identify", "--emulate read out.bin", "--emulate erase"}) {
    const CliRun r = run(std::string(args) + " >/dev/full");
    EXPECT_EQ(r.exitCode, 1) << args;
    EXPECT_EQ(r.err, "") << args;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin")) << args;
  }
}

TEST_F(CliTest, ASignalMidReadEndsTheRunAndRemovesTheUnfinishedFile) {
  put("chip.img", image(131072));
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    std::filesystem::remove(dir / "part.bin");
    // Two seconds of paced transfer: the signal comes long before the end.
    const std::string command = "cd '" + dir.path().string() + "' && exec '" BRENNIK_CLI
                                "' --emulate --emulate-image chip.img --emulate-rate 65536 read part.bin 2>stderr.txt";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    bool signalled = false;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (!signalled && text.find("  Производится чтение.\n") != std::string::npos) {
        ::kill(pid, signal);
        signalled = true;
      }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(signalled) << text;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);  // 130 for Ctrl-C
    EXPECT_FALSE(std::filesystem::exists(dir / "part.bin"));
    EXPECT_EQ(contents("stderr.txt"), "brennik-cli: interrupted\n");
    // The operation unwound and closed its bracket.
    EXPECT_NE(text.find("  Операция остановлена пользователем.\n--- Окончание чтения чипа.\n"), std::string::npos)
        << text;
    // Nothing else was left in the folder (no hidden sibling of the output either).
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2U);  // chip.img and stderr.txt
  }
}

TEST_F(CliTest, AMissingChipTableIsFatal) {
  const CliRun r = run("--emulate --chips nowhere.db identify");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Ошибка при открытии базы данных чипов!\nПрограмма будет аварийно завершена.\n");
}

TEST_F(CliTest, BadArgumentsAreUsageErrors) {
  for (const char* args : {"", "frobnicate", "read a b", "write", "identify extra", "--wait-limit x identify",
                           "--no-erase read", "--emulate-faults 'jam@1' identify", "--bogus identify"}) {
    const CliRun r = run(args);
    EXPECT_EQ(r.exitCode, 4) << args;
    EXPECT_NE(r.err.find("Usage: brennik-cli"), std::string::npos) << args;
    EXPECT_EQ(r.out, "") << args;
  }
}

TEST_F(CliTest, HelpIsShownOnStandardOutputAndIsNoError) {
  for (const char* args : {"--help", "-h"}) {
    const CliRun r = run(args);
    EXPECT_EQ(r.exitCode, 0) << args;
    EXPECT_EQ(r.out.rfind("Usage: brennik-cli", 0), 0u) << args;
  }
}

}  // namespace
