// Reads and writes a 512 KB chip through the programmer emulator paced at
// 1 MB/s, and prints wall time, device time, their ratio and host CPU.
// Waiting must sleep on the transfers, not spin: the ratio should stay near
// 1 and the CPU a small share of the wall time. --check holds each ratio to
// 1.2 (bench/budget.h) and fails beyond it, on the best of up to three runs.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/budget.h"
#include "brennik/core/interaction.h"
#include "brennik/core/memory_chip_table.h"
#include "brennik/core/operation_log.h"
#include "brennik/core/programmer.h"
#include "brennik/platform/files/complete_new_files.h"
#include "emulators/programmer/emulated_pipes.h"
#include "emulators/programmer/programmer_model.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace brennik;

class FileAnswers final : public Interaction {
 public:
  explicit FileAnswers(std::string file) : file_(std::move(file)) {}
  FailureChoice transferFailed(const std::string& text, const std::string&) override {
    std::fprintf(stderr, "transfer failed: %s\n", text.c_str());
    return FailureChoice::End;
  }
  void fatal(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void error(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  bool confirm(const std::string&) override { return false; }
  std::optional<std::string> chooseSaveFile() override { return file_; }
  std::optional<std::string> chooseOpenFile() override { return file_; }

 private:
  std::string file_;
};

class QuietLog final : public OperationLog {
 public:
  void append(std::string_view line) override { last = line; }
  std::string last;
};

double cpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Figures {
  double wall = 0;
  double device = 0;
  double cpu = 0;
};

template <typename Operation>
Figures measure(programmer_emu::ProgrammerModel& model, Operation&& operation) {
  const Millis deviceBefore = model.deviceTime();
  const double cpuBefore = cpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  operation();
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  return {wall.count(), static_cast<double>((model.deviceTime() - deviceBefore).count()) / 1000.0,
          cpuSeconds() - cpuBefore};
}

void print(const char* what, const Figures& f) {
  std::printf("%-6s wall %7.3f s  device %7.3f s  ratio %6.4f  host CPU %6.3f s (%5.2f %% of wall)\n", what, f.wall,
              f.device, f.wall / f.device, f.cpu, 100.0 * f.cpu / f.wall);
}

// One read of the whole chip into a new file, then a write of that file into
// a blank chip (with its verification); nothing when either failed.
std::optional<std::pair<Figures, Figures>> readThenWrite(std::uint32_t chipSize, std::uint32_t rate) {
  testsupport::TempDir dir;
  SteadyClock clock;
  programmer_emu::ProgrammerModel model(clock);
  programmer_emu::EmulatedPipes pipes(model, clock);
  MemoryChipTable table({MemoryChipTable::Chip("2041", "M27C4001", "4M", "0", "2", "255")});
  model.insertChip({chipSize, 0x20, 0x41});
  std::vector<std::uint8_t> contents(chipSize);
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i * 131 >> 3);
  model.loadChip(0, contents);
  model.setPacing({rate, Millis{0}});

  const std::string saved = (dir / "read.bin").string();
  FileAnswers readAnswers(saved);
  QuietLog log;
  brennik::files::CompleteNewFiles files;
  Programmer reader(pipes, table, readAnswers, log, clock, files);
  const Figures read = measure(model, [&] { reader.read(false); });
  if (!reader.lastOperationSucceeded()) {
    std::fprintf(stderr, "read failed: %s\n", log.last.c_str());
    return std::nullopt;
  }

  model.insertChip({chipSize, 0x20, 0x41});  // a blank chip to write the saved image into
  model.setPacing({rate, Millis{0}});
  FileAnswers writeAnswers(saved);
  Programmer writer(pipes, table, writeAnswers, log, clock, files);
  const Figures write = measure(model, [&] { writer.write(true); });
  if (!writer.lastOperationSucceeded() || model.chipContents() != contents) {
    std::fprintf(stderr, "write failed: %s\n", log.last.c_str());
    return std::nullopt;
  }
  return std::pair{read, write};
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 2 && std::string(argv[1]) == "--check";
  if (argc > 1 && !check) {
    std::fprintf(stderr, "usage: %s [--check]\n", argv[0]);
    return 2;
  }
  constexpr std::uint32_t ChipSize = 524288;
  constexpr std::uint32_t Rate = 1024 * 1024;
  // Waiting that spins or polls late shows as wall time well past the device's.
  constexpr double Budget = 1.2;
  // A burst of other work on a shared machine stretches one run: --check
  // runs again (at most three times in all) while a ratio is over, and
  // holds the best of each to the budget. A cost that grew is over every time.
  constexpr int Attempts = 3;
  double bestRead = 0;
  double bestWrite = 0;
  for (int attempt = 1; attempt <= (check ? Attempts : 1); ++attempt) {
    const auto figures = readThenWrite(ChipSize, Rate);
    if (!figures) return 1;
    const auto& [read, write] = *figures;
    std::printf("512 KB chip through the emulator at %u bytes/s%s\n", Rate,
                check ? (" (run " + std::to_string(attempt) + ")").c_str() : "");
    print("read", read);
    print("write", write);  // write and verify
    print("total", {read.wall + write.wall, read.device + write.device, read.cpu + write.cpu});
    bestRead = attempt == 1 ? read.wall / read.device : std::min(bestRead, read.wall / read.device);
    bestWrite = attempt == 1 ? write.wall / write.device : std::min(bestWrite, write.wall / write.device);
    if (bestRead <= Budget && bestWrite <= Budget) break;
  }
  if (!check) return 0;
  bool ok = bench::withinBudget("brennik_read_wall_per_device_time", bestRead, Budget, "x");
  ok = bench::withinBudget("brennik_write_wall_per_device_time", bestWrite, Budget, "x") && ok;
  return ok ? 0 : 1;
}
