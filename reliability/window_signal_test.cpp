// The window program ends on SIGINT, SIGTERM and SIGHUP the way brennik-cli
// does (128 + the signal, one line on standard error, a read's unfinished
// output removed) instead of dying with whatever a read had half written.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "reliability/child_process.h"

namespace reliability {
namespace {

// True once the process blocks `signal`: the watcher is in place from then on.
bool blocks(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signal - 1) & 1u) != 0;
  }
  return false;
}

class WindowSignal : public testing::TestWithParam<int> {};

RunResult runAndSignal(std::vector<std::string> argv, int signal) {
  RunSpec spec;
  spec.argv = std::move(argv);
  spec.extraEnvironment = {"QT_QPA_PLATFORM=offscreen"};
  spec.bound = std::chrono::milliseconds(10000);
  spec.closeInput = false;  // as started from a terminal
  spec.triggers.push_back({"", [signal](pid_t pid) {
                             // Sent before main has blocked it, the signal would kill the program
                             // by default, which is not what is under test.
                             for (int i = 0; i < 500 && !blocks(pid, signal); ++i)
                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                             ::kill(pid, signal);
                           }});
  return reliability::Run(spec);
}

TEST_P(WindowSignal, EndsWith128PlusTheSignal) {
  const int signal = GetParam();
  const RunResult result = runAndSignal({BRENNIK_PROGRAM, "--emulate"}, signal);
  SCOPED_TRACE(result.describe());
  ASSERT_FALSE(result.overran);
  EXPECT_EQ(result.exitCode, 128 + signal);
  EXPECT_NE(result.err.find("brennik: interrupted"), std::string::npos);
}

// Start-up waits on the choice of a programmer, before any window: the
// signal ends that wait too, instead of being held until someone answers.
TEST_P(WindowSignal, EndsWith128PlusTheSignalWhileStartUpWaitsOnADialog) {
  const int signal = GetParam();
  const RunResult result = runAndSignal({BRENNIK_PROGRAM, "--emulate", "--emulate-count", "2"}, signal);
  SCOPED_TRACE(result.describe());
  ASSERT_FALSE(result.overran);
  EXPECT_EQ(result.exitCode, 128 + signal);
  EXPECT_NE(result.err.find("brennik: interrupted"), std::string::npos);
}

// Started under nohup, the window leaves SIGHUP ignored: a hang-up sent
// before SIGTERM does not end it, SIGTERM does (143, not 129).
TEST(WindowSignalIgnored, AHangUpIgnoredAtStartStaysIgnored) {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous{};
  ::sigaction(SIGHUP, &ignore, &previous);  // inherited by the child, as nohup hands it on
  RunSpec spec;
  spec.argv = {BRENNIK_PROGRAM, "--emulate"};
  spec.extraEnvironment = {"QT_QPA_PLATFORM=offscreen"};
  spec.bound = std::chrono::milliseconds(10000);
  spec.closeInput = false;
  spec.triggers.push_back({"", [](pid_t pid) {
                             for (int i = 0; i < 500 && !blocks(pid, SIGTERM); ++i)
                               std::this_thread::sleep_for(std::chrono::milliseconds(10));
                             // A watched hang-up, sent first, would decide the exit code (129).
                             ::kill(pid, SIGHUP);
                             ::kill(pid, SIGTERM);
                           }});
  const RunResult result = reliability::Run(spec);
  ::sigaction(SIGHUP, &previous, nullptr);
  SCOPED_TRACE(result.describe());
  ASSERT_FALSE(result.overran);
  EXPECT_EQ(result.exitCode, 128 + SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& row) { return std::string(sigabbrev_np(row.param)); });

}  // namespace
}  // namespace reliability
