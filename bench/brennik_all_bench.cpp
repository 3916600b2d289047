// brennik-cli --all on four emulated programmers, each paced at 1 MB/s,
// reading and then writing a 512 KB chip, against one programmer alone.
// Prints wall time, the throughput gain and the host CPU the run took; the
// goals: --all on four takes at most 1.05 times the wall time of one alone
// (at least 3.8 times the throughput) and at most 10 % of one core. Each
// figure is the best of three runs.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

extern char** environ;

namespace {

constexpr int kProgrammers = 4;
constexpr const char* kChip = "019B";  // Am27C040, 512 KB, in the sample table
constexpr const char* kRate = "1048576";

struct Figures {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  int exitCode = -1;
};

Figures runCli(const std::string& directory, std::vector<std::string> args) {
  args.insert(args.begin(), BRENNIK_CLI);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // Kept for a run that fails; the figures alone go to our output.
  const std::string errors = directory + "/stderr.txt";
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(directory);
  Figures figures;
  const auto begin = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  std::filesystem::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return figures;
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  figures.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  figures.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  figures.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (figures.exitCode != 0) {
    std::ifstream in(errors);
    std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
  }
  return figures;
}

// The best of a few runs: on a shared machine the others' load only ever adds.
Figures bestOf(const std::string& directory, const std::vector<std::string>& args,
               const std::vector<std::string>& filesToRemove) {
  constexpr int kRuns = 3;
  Figures best;
  for (int run = 0; run < kRuns; ++run) {
    for (const std::string& name : filesToRemove) std::filesystem::remove(std::filesystem::path(directory) / name);
    const Figures f = runCli(directory, args);
    if (run == 0 || f.exitCode != 0 || (best.exitCode == 0 && f.wallSeconds < best.wallSeconds)) best = f;
  }
  return best;
}

std::vector<std::string> emulation(int count) {
  return {"--emulate", "--emulate-count", std::to_string(count), "--emulate-chip", kChip, "--emulate-rate", kRate};
}

bool report(const char* operation, const Figures& alone, const Figures& all) {
  const double ratio = all.wallSeconds / alone.wallSeconds;
  const double gain = kProgrammers * alone.wallSeconds / all.wallSeconds;
  const double cpuShare = 100.0 * all.cpuSeconds / all.wallSeconds;
  const bool met = alone.exitCode == 0 && all.exitCode == 0 && ratio <= 1.05 && cpuShare <= 10.0;
  std::printf("%-5s one alone %6.3f s | --all on %d: %6.3f s, %.3f x the time, %.2f x the throughput, "
              "CPU %.3f s = %4.1f %% of one core | %s\n",
              operation, alone.wallSeconds, kProgrammers, all.wallSeconds, ratio, gain, all.cpuSeconds, cpuShare,
              met ? "meets the goal" : "MISSES the goal");
  if (alone.exitCode != 0 || all.exitCode != 0)
    std::printf("      exit codes: alone %d, --all %d\n", alone.exitCode, all.exitCode);
  return met;
}

}  // namespace

int main() {
  testsupport::TempDir dir;
  const std::string d = dir.path().string();
  std::printf("brennik-cli, %d emulated programmers at 1 MB/s each, 512 KB chip (%s)\n", kProgrammers, kChip);
  // Other work on the machine stretches every wait; the figures mean little
  // when the load is well above the number of cores.
  double load[1] = {0};
  if (::getloadavg(load, 1) == 1) std::printf("load average %.2f on %ld cores\n", load[0], ::sysconf(_SC_NPROCESSORS_ONLN));

  auto args = [](int count, std::vector<std::string> tail) {
    auto a = emulation(count);
    a.insert(a.end(), tail.begin(), tail.end());
    return a;
  };
  std::vector<std::string> readFiles{"alone.bin"};
  for (int k = 1; k <= kProgrammers; ++k) readFiles.push_back("all-emu-" + std::to_string(k) + ".bin");
  const Figures readAlone = bestOf(d, args(1, {"read", "alone.bin"}), readFiles);
  const Figures readAll = bestOf(d, args(kProgrammers, {"--all", "read", "all-{device}.bin"}), readFiles);
  const bool readMet = report("read", readAlone, readAll);

  {
    std::ofstream image(dir / "image.bin", std::ios::binary);
    for (std::uint32_t i = 0; i < 512 * 1024; ++i) image.put(static_cast<char>(i * 31 + (i >> 12)));
  }
  const Figures writeAlone = bestOf(d, args(1, {"write", "image.bin"}), {});
  const Figures writeAll = bestOf(d, args(kProgrammers, {"--all", "write", "image.bin"}), {});
  const bool writeMet = report("write", writeAlone, writeAll);
  return readMet && writeMet ? 0 : 1;
}
