// Reads and writes a 512 KB chip through the programmer emulator paced at
// 1 MB/s, and prints wall time, device time, their ratio and host CPU.
// Waiting must sleep on the transfers, not spin: the ratio should stay near
// 1 and the CPU a small share of the wall time.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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

}  // namespace

int main() {
  constexpr std::uint32_t ChipSize = 524288;
  constexpr std::uint32_t Rate = 1024 * 1024;
  testsupport::TempDir dir;
  SteadyClock clock;
  programmer_emu::ProgrammerModel model(clock);
  programmer_emu::EmulatedPipes pipes(model, clock);
  MemoryChipTable table({MemoryChipTable::Chip("2041", "M27C4001", "4M", "0", "2", "255")});
  model.insertChip({ChipSize, 0x20, 0x41});
  std::vector<std::uint8_t> contents(ChipSize);
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i * 131 >> 3);
  model.loadChip(0, contents);
  model.setPacing({Rate, Millis{0}});

  const std::string saved = (dir / "read.bin").string();
  FileAnswers readAnswers(saved);
  QuietLog log;
  brennik::files::CompleteNewFiles files;
  Programmer reader(pipes, table, readAnswers, log, clock, files);
  const Figures read = measure(model, [&] { reader.read(false); });
  if (!reader.lastOperationSucceeded()) {
    std::fprintf(stderr, "read failed: %s\n", log.last.c_str());
    return 1;
  }

  model.insertChip({ChipSize, 0x20, 0x41});  // a blank chip to write the saved image into
  model.setPacing({Rate, Millis{0}});
  FileAnswers writeAnswers(saved);
  Programmer writer(pipes, table, writeAnswers, log, clock, files);
  const Figures write = measure(model, [&] { writer.write(true); });
  if (!writer.lastOperationSucceeded() || model.chipContents() != contents) {
    std::fprintf(stderr, "write failed: %s\n", log.last.c_str());
    return 1;
  }

  std::printf("512 KB chip through the emulator at %u bytes/s\n", Rate);
  print("read", read);
  print("write", write);  // write and verify
  print("total", {read.wall + write.wall, read.device + write.device, read.cpu + write.cpu});
  return 0;
}
