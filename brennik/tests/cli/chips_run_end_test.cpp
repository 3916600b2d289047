// How a run of brennik-cli chips ... ends: a signal ends it with 128 + the
// signal, also while it waits for its input, and the table is the old or the
// new one, never torn (real signals to the real program); what a killed save
// left beside the table goes with the next save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "brennik/tests/cli/cli_fixture.h"
#include "common/hidden_sibling.h"

namespace {

using namespace std::chrono_literals;

class ChipsSignalTest : public CliTest {
 protected:
  void SetUp() override { std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, dir / "chips.db"); }

  // Starts `brennik-cli chips import <csv>` in the scratch folder, its
  // standard error on a pipe.
  pid_t startImport(const std::string& csv) {
    int err[2];
    if (::pipe(err) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string text = "cd '" + dir.path().string() + "' && export XDG_DATA_HOME='" + (dir / "xdg").string() +
                             "' && exec '" BRENNIK_CLI "' chips import " + csv;
    const char* argv[] = {"/bin/sh", "-c", text.c_str(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    errFd_ = err[0];
    return pid;
  }
  void TearDown() override {
    if (errFd_ >= 0) ::close(errFd_);
  }
  // Standard error up to the first line holding `text` (or its end).
  std::string errUntil(const std::string& text) {
    std::string got;
    char c = 0;
    while (got.find(text) == std::string::npos && ::read(errFd_, &c, 1) == 1) got += c;
    return got;
  }
  std::string restOfErr() {
    std::string got;
    char buffer[512];
    for (ssize_t n = 0; (n = ::read(errFd_, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<std::size_t>(n));
    return got;
  }
  // The exit status, waiting no longer than a generous bound (a program that
  // ignores the signal would wait on forever); `unblock` runs once the bound
  // is reached, so the run can end anyway and the test fail rather than hang.
  static int waitFor(pid_t pid, const std::function<void()>& unblock) {
    int status = 0;
    for (int k = 0; k < 1000; ++k) {
      if (::waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(10ms);
    }
    unblock();
    ::waitpid(pid, &status, 0);
    return status;
  }

  int errFd_ = -1;
};

const char* Header = "Type,Code,Size,Name,tWrite,tErase\n";

TEST_F(ChipsSignalTest, AStopWhileTheImportWaitsForItsFileEndsTheRunAndKeepsTheTable) {
  const std::string original = contents("chips.db");
  ASSERT_EQ(::mkfifo((dir / "list.csv").c_str(), 0600), 0);
  const pid_t pid = startImport("list.csv");
  ASSERT_GT(pid, 0);
  // Open only once the import has opened its end; a few rows, and the file stays open.
  const int fifo = ::open((dir / "list.csv").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const std::string rows = std::string(Header) + "255,AAAA,64K,New one,2,0\n";
  ASSERT_EQ(::write(fifo, rows.data(), rows.size()), static_cast<ssize_t>(rows.size()));
  ::kill(pid, SIGINT);
  const int status = waitFor(pid, [fifo] { ::close(fifo); });
  ::close(fifo);
  const std::string err = restOfErr();
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), 130) << err;
  EXPECT_NE(err.find("brennik-cli: прервано\n"), std::string::npos) << err;
  EXPECT_EQ(contents("chips.db"), original);
}

TEST_F(ChipsSignalTest, AStopDuringALargeImportLeavesTheOldOrTheNewTable) {
  const std::string original = contents("chips.db");
  const CliRun before = run("chips list");
  std::string csv = Header;
  constexpr int Rows = 20000;
  for (int k = 0; k < Rows; ++k) {
    char row[64];
    std::snprintf(row, sizeof row, "255,%04X,64K,Chip %d,2,0\n", 0x4000 + k, k);
    csv += row;
  }
  put("large.csv", csv);
  const auto lock = dir / ".chips.db.lock";
  // Stopped while it reads its file, and while it changes the table.
  for (const bool holdingTheLock : {false, true}) {
    SCOPED_TRACE(holdingTheLock ? "stopped holding the lock" : "stopped early");
    std::filesystem::remove(dir / "chips.db.bak");
    put("chips.db", original);
    const pid_t pid = startImport("large.csv");
    ASSERT_GT(pid, 0);
    // Under way once it has said which table it changes.
    std::string started = errUntil("brennik-cli: таблица чипов ");
    for (int k = 0; holdingTheLock && k < 100000 && !std::filesystem::exists(lock); ++k) std::this_thread::sleep_for(100us);
    ::kill(pid, SIGTERM);
    const int status = waitFor(pid, [] {});
    const std::string err = started + restOfErr();
    ::close(errFd_);
    errFd_ = -1;
    ASSERT_TRUE(WIFEXITED(status)) << err;
    // A stop that came as the change ended may find the run over.
    if (!holdingTheLock || WEXITSTATUS(status) != 0) {
      EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << err;
      EXPECT_NE(err.find("brennik-cli: прервано\n"), std::string::npos) << err;
    }
    // The lock goes with the run, whenever the signal came.
    EXPECT_FALSE(std::filesystem::exists(lock));
    if (contents("chips.db") == original) continue;
    // The new table, whole: it reads, and holds the sample's records and every imported one.
    const CliRun after = run("chips list");
    ASSERT_EQ(after.exitCode, 0) << after.err;
    EXPECT_EQ(after.out.rfind(before.out, 0), 0u);
    EXPECT_NE(after.out.find("\n4000\tChip 0\t"), std::string::npos);
    char last[32];
    std::snprintf(last, sizeof last, "\n%04X\tChip %d\t", 0x4000 + Rows - 1, Rows - 1);
    EXPECT_NE(after.out.find(last), std::string::npos);
  }
}

// Of this machine, a leftover whose writer is gone goes; one of another
// machine sharing the folder (an NFS home, a container) or of the older
// pattern, whose pid means nothing here, goes only once it is old.
TEST_F(ChipsSignalTest, TheNextSaveRemovesWhatAKilledSaveLeftAndNothingElse) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string pid = std::to_string(gone);
  const std::string here = chiptools::thisHiddenSiblingMachine();
  struct Leftover {
    std::string name;
    bool old;
    bool removed;
  };
  const std::vector<Leftover> leftovers = {
      {".chips.db.chiptools-" + here + "-" + pid + "-0123456789abcdef.part", false, true},
      {".chips.db.chiptools-otherhost-0123456789abcdef-" + pid + "-0123456789abcde0.part", false, false},
      {".chips.db.chiptools-otherhost-0123456789abcdef-" + pid + "-0123456789abcde1.part", true, true},
      {".chips.db.chiptools-" + pid + "-0123456789abcde2.part", false, false},
      {".chips.db.chiptools-" + pid + "-0123456789abcde3.part", true, true},
      {".chips.db.chiptools-" + here + "-" + pid + "-0123456789abcdef.partial", false, false},
      {".chips.db.Ab3xYz", false, false},
  };
  for (const Leftover& leftover : leftovers) {
    put(leftover.name, "half a table");
    if (leftover.old) {
      std::filesystem::last_write_time(dir / leftover.name, std::filesystem::file_time_type::clock::now() -
                                                                chiptools::HiddenSiblingMaxAge - 1h);
    }
  }
  const CliRun r = run("chips add 7A7A Leftover 64K 0 2 255");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const Leftover& leftover : leftovers) {
    EXPECT_EQ(std::filesystem::exists(dir / leftover.name), !leftover.removed) << leftover.name;
  }
}

}  // namespace
