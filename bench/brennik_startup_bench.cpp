// Brennik's start-up on a healthy programmer, through USB: the umockdev
// programmer on a fake bus, opened as both front ends open it (its four pipes
// with their pauses, the halts cleared, the read-off of what a killed run
// left). The first operation's look at the record of an open write is a
// file lookup and not counted. Once for each thing the idle data-out pipe may do with a
// block: take it (a buffered endpoint) or refuse it. Nothing may be sent.
// `--check` runs a few rounds and prints the budget lines.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "brennik/core/interaction.h"
#include "brennik/core/memory_chip_table.h"
#include "brennik/core/operation_log.h"
#include "brennik/core/programmer.h"
#include "brennik/core/clock.h"
#include "brennik/platform/files/complete_new_files.h"
#include "brennik/platform/usb/usb_programmer.h"
#include "brennik/tests/usb/emulated_usb_device.h"
#include "emulators/programmer/manual_clock.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace brennik;
using Seconds = std::chrono::duration<double>;

class NoDialogs final : public Interaction {
 public:
  FailureChoice transferFailed(const std::string& text, const std::string&) override {
    std::fprintf(stderr, "transfer failed: %s\n", text.c_str());
    return FailureChoice::End;
  }
  void fatal(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  void error(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  bool confirm(const std::string&) override { return false; }
  std::optional<std::string> chooseSaveFile() override { return std::nullopt; }
  std::optional<std::string> chooseOpenFile() override { return std::nullopt; }
};

class QuietLog final : public OperationLog {
 public:
  void append(std::string_view) override {}
};

struct Figures {
  double startMax = 0;     // open and the first operation's look at the record, seconds
  double startMedian = 0;
  double readOffMax = 0;   // the read-off within it
  std::size_t sent = 0;    // blocks the idle data-out pipe took
  std::size_t violations = 0;
};

Figures measure(programmer_emu::IdleDataOut idle, int rounds) {
  usbtest::Testbed testbed;
  programmer_emu::ManualClock deviceClock;
  programmer_emu::ProgrammerModel model{deviceClock};
  model.insertChip({65536, 0x1F, 0x5D});
  model.setIdleDataOut(idle);
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  testsupport::TempDir records;
  MemoryChipTable table;
  table.add(MemoryChipTable::Chip("1F5D", "TEST", "64K", "4", "2", "255"));
  NoDialogs ui;
  QuietLog log;
  SteadyClock clock;
  files::CompleteNewFiles files;

  Figures f;
  std::vector<double> starts;
  for (int round = 0; round < rounds; ++round) {
    const auto began = std::chrono::steady_clock::now();
    UsbOpenOptions options;
    usb::StaleInput stale;
    options.onStaleInput = [&](const usb::StaleInput& found) { stale = found; };
    options.recordFolder = records.path();
    auto pipes = openProgrammer(options);
    Programmer programmer(*pipes, table, ui, log, clock, files);
    const auto opened = std::chrono::steady_clock::now();
    // Not start-up, but it proves the programmer answers the first command.
    if (!programmer.identify() || !programmer.lastOperationSucceeded()) std::fprintf(stderr, "identify failed\n");
    starts.push_back(Seconds(opened - began).count());
    f.readOffMax = std::max(f.readOffMax, Seconds(stale.took).count());
  }
  std::sort(starts.begin(), starts.end());
  f.startMax = starts.back();
  f.startMedian = starts[starts.size() / 2];
  f.sent = model.idleBlocksTaken();
  f.violations = device.takeViolations().size();
  return f;
}

bool budget(const char* name, double value, const char* unit, double limit) {
  const bool ok = value <= limit;
  std::printf("budget %s: %.3f %s <= %.3f %s %s\n", name, value, unit, limit, unit, ok ? "ok" : "OVER");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
  if (argc > 2 || (argc == 2 && !check)) {
    std::fprintf(stderr, "usage: brennik_startup_bench [--check]\n");
    return 2;
  }
  // The fake bus needs umockdev's preload library in this process.
  if (std::getenv("UMOCKDEV_DIR") == nullptr && std::getenv("BRENNIK_STARTUP_BENCH_PRELOADED") == nullptr) {
    ::setenv("LD_PRELOAD", UMOCKDEV_PRELOAD, 1);
    ::setenv("BRENNIK_STARTUP_BENCH_PRELOADED", "1", 1);
    ::execv("/proc/self/exe", argv);
    std::perror("brennik_startup_bench: cannot start itself under umockdev's preload library");
    return 2;
  }
  const int rounds = check ? 3 : 10;
  bool ok = true;
  for (const auto idle : {programmer_emu::IdleDataOut::Takes, programmer_emu::IdleDataOut::Refuses}) {
    const char* name = idle == programmer_emu::IdleDataOut::Takes ? "takes" : "refuses";
    const Figures f = measure(idle, rounds);
    std::printf("idle data-out pipe %s blocks, %d starts: start-up median %.3f s, max %.3f s "
                "(of it 0.400 s the pipes' pauses); read-off max %.3f s; blocks sent %zu; violations %zu\n",
                name, rounds, f.startMedian, f.startMax, f.readOffMax, f.sent, f.violations);
    const std::string startName = std::string("brennik_startup_") + name;
    const std::string readOffName = std::string("brennik_startup_read_off_") + name;
    const std::string sentName = std::string("brennik_startup_blocks_sent_") + name;
    // The median: one start held up by the rest of a busy machine is not Brennik's.
    ok = budget(startName.c_str(), f.startMedian, "s", 0.5) && ok;
    ok = budget(readOffName.c_str(), f.readOffMax, "s", 0.1) && ok;
    ok = budget(sentName.c_str(), static_cast<double>(f.sent + f.violations), "blocks", 0) && ok;
  }
  return ok ? 0 : 1;
}
