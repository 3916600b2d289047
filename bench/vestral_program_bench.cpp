// Programs an image through the paced boot-loader emulator served on a
// pseudo-terminal at 115200 baud, through the POSIX port layer, and prints
// how close the run comes to the time the bytes need on the wire and how
// much CPU the host spends on it, beside the targets of the mode: line by
// line (60 KB) by default, byte by byte (4 KB) with --byte-by-byte, both one
// after the other with --both. --kb sets the size of every mode run. Line
// by line also runs twice more with the output and standard error on one
// pseudo-terminal, without and with the progress line, and prints the
// host's CPU share of each.
// The emulator keeps its character times by polling for the last --spin-us
// microseconds before each byte is due (default 200), as a device would:
// its own late wake-ups are not the host's to answer for. --spin-us 0 lets
// it sleep.
// --check runs briefly: 4 KB line by line, held to twice its wire time
// (bench/budget.h; the best of up to three runs), then 4 KB byte by byte,
// printed without a budget: it
// waits for each echo, so a busy machine stretches it several times over.
//
//   bench_vestral_program [--kb N] [--rate N] [--spin-us N] [--byte-by-byte | --both | --check]
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "bench/budget.h"
#include "emulators/isp_loader/loader_engine.h"
#include "emulators/isp_loader/pty_server.h"
#include "testsupport/temp_dir.h"
#include "vestral/core/console.h"
#include "vestral/core/hex_image.h"
#include "vestral/core/image_step.h"
#include "vestral/core/options.h"
#include "vestral/core/run.h"
#include "vestral/core/stop_signal.h"
#include "vestral/core/transfer_records.h"
#include "vestral/platform/output_file_posix.h"
#include "vestral/platform/posix_serial_port.h"
#include "vestral/platform/temp_file_posix.h"
#include "vestral/platform/terminal_console.h"
#include "vestral/platform/terminal_status_line.h"

namespace {

using namespace vestral;

// Counts the bytes that cross the port each way.
class CountingPort final : public SerialPort {
 public:
  explicit CountingPort(SerialPort& inner) : inner_(inner) {}
  void open(const PortSettings& settings) override { inner_.open(settings); }
  void close() override { inner_.close(); }
  bool isOpen() const override { return inner_.isOpen(); }
  std::size_t write(std::string_view bytes) override {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t n = inner_.write(bytes);
    inWrites += std::chrono::steady_clock::now() - start;
    sent += n;
    return n;
  }
  std::size_t countInput() override { return inner_.countInput(); }
  std::string readAll(std::size_t limit) override {
    std::string text = inner_.readAll(limit);
    received += text.size();
    return text;
  }
  unsigned waitFor(unsigned events, Millis timeout, const StopSignal& stop) override {
    return timedWait([&] { return inner_.waitFor(events, timeout, stop); });
  }
  unsigned waitForUnread(unsigned events, Millis timeout, const StopSignal& stop) override {
    return timedWait([&] { return inner_.waitForUnread(events, timeout, stop); });
  }
  unsigned waitForAnswer(unsigned events, Millis timeout, const StopSignal& stop) override {
    return timedWait([&] { return inner_.waitForAnswer(events, timeout, stop); });
  }
  void clear(bool input, bool output) override { inner_.clear(input, output); }
  void setRts(bool on) override { inner_.setRts(on); }
  bool hasModemLines() const override { return inner_.hasModemLines(); }

  std::size_t sent = 0;
  std::size_t received = 0;
  std::size_t waits = 0;
  // Writes hold for the bytes' wire time; waits last until the boot loader
  // has answered.
  std::chrono::duration<double> inWrites{0};
  std::chrono::duration<double> inWaits{0};

 private:
  template <typename Wait>
  unsigned timedWait(Wait wait) {
    const auto start = std::chrono::steady_clock::now();
    const unsigned seen = wait();
    inWaits += std::chrono::steady_clock::now() - start;
    ++waits;
    return seen;
  }

  SerialPort& inner_;
};

// Takes the run's text and keeps only its size: the terminal is not measured.
class QuietConsole final : public Console {
 public:
  void write(std::string_view text) override {
    bytes += text.size();
    // The run's own complaints, kept for the report.
    for (const std::string_view trouble : {"checksum error!", "timeout, reconnecting!", "Write error!"}) {
      if (text.find(trouble) != std::string_view::npos) ++troubles;
    }
  }
  void flush() override {}
  std::optional<std::string> readLine() override { return std::string(); }
  void setColour(unsigned) override {}
  void restoreColour() override {}
  std::size_t bytes = 0;
  std::size_t troubles = 0;
};

// Keeps the calling thread on one core; false with fewer than two.
bool pinToCore(unsigned core) {
  if (std::thread::hardware_concurrency() < 2) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

double threadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The paced boot-loader emulator on a pty, served on a thread of its own
// until finish() (or the end of the scope).
struct PacedEmulator {
  PacedEmulator(unsigned rate, std::chrono::microseconds spin)
      : engine(isp_loader::LoaderConfig{rate, true}), server(engine), stopFd(::eventfd(0, EFD_CLOEXEC)) {
    server.setSpinWindow(spin);
    // The device is hardware of its own: on a machine with two cores or more
    // the emulator and the host each keep one, so that the emulator's polling
    // never takes the core the host needs to wake on.
    const bool pinned = pinToCore(0);
    serving = std::thread([this, pinned] {
      if (pinned) pinToCore(1);
      server.serve(stopFd);
    });
  }
  ~PacedEmulator() { finish(); }
  PacedEmulator(const PacedEmulator&) = delete;
  PacedEmulator& operator=(const PacedEmulator&) = delete;
  void finish() {
    if (!serving.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd, &one, sizeof one);
    serving.join();
    ::close(stopFd);
  }

  isp_loader::LoaderEngine engine;
  isp_loader::PtyServer server;
  int stopFd;
  std::thread serving;
};

struct Targets {
  double ratio;     // at most
  double cpuShare;  // per cent of wall time
  const char* cpuRelation;
};

// Byte by byte each echo must be back before the next byte goes: about
// twice the wire time is the floor.
constexpr Targets LineByLineTargets{1.03, 2.0, "<"};
constexpr Targets ByteByByteTargets{2.3, 5.0, "<="};

// Programs `kilobytes` in one mode; true when the image came out right.
// `ratio`, when given, takes the wall time over the wire time.
bool runMode(std::size_t kilobytes, unsigned rate, bool byteByByte, std::chrono::microseconds spin,
             double* ratio = nullptr);
bool runProgressComparison(std::size_t kilobytes, unsigned rate, std::chrono::microseconds spin);
void runBareExchange(unsigned rate, std::chrono::microseconds spin);

}  // namespace

int main(int argc, char** argv) {
  std::optional<std::size_t> kilobytes;
  unsigned rate = 115200;
  bool byteByByte = false;
  bool both = false;
  bool check = false;
  std::chrono::microseconds spin{200};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--kb" && i + 1 < argc) kilobytes = std::strtoul(argv[++i], nullptr, 10);
    else if (arg == "--rate" && i + 1 < argc) rate = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    else if (arg == "--spin-us" && i + 1 < argc) spin = std::chrono::microseconds(std::strtol(argv[++i], nullptr, 10));
    else if (arg == "--byte-by-byte") byteByByte = true;
    else if (arg == "--both") both = true;
    else if (arg == "--check") check = true;
    else {
      std::fprintf(stderr, "usage: %s [--kb N] [--rate N] [--spin-us N] [--byte-by-byte | --both | --check]\n",
                   argv[0]);
      return 2;
    }
  }
  // Other work on the machine shows in the figures.
  std::array<double, 3> load{};
  if (::getloadavg(load.data(), 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  bool ok = true;
  if (check) {
    // A burst of other work on a shared machine stretches one run: line by
    // line runs again (at most three times in all) while it is over, and the
    // best is held to the budget. A cost that grew is over every time.
    constexpr double Budget = 2.0;
    double best = 0;
    for (int attempt = 1; attempt <= 3 && (attempt == 1 || best > Budget); ++attempt) {
      double ratio = 0;
      ok = runMode(kilobytes.value_or(4), rate, false, spin, &ratio) && ok;
      best = attempt == 1 ? ratio : std::min(best, ratio);
    }
    ok = bench::withinBudget("vestral_line_by_line_wall_per_wire_time", best, Budget, "x") && ok;
    ok = runMode(kilobytes.value_or(4), rate, true, spin) && ok;
    return ok ? 0 : 1;
  }
  if (byteByByte || both) {
    ok = runMode(kilobytes.value_or(4), rate, true, spin) && ok;
    runBareExchange(rate, spin);
  }
  if (!byteByByte || both) {
    ok = runMode(kilobytes.value_or(60), rate, false, spin) && ok;
    ok = runProgressComparison(kilobytes.value_or(60), rate, spin) && ok;
  }
  return ok ? 0 : 1;
}

namespace {

// One programming run: the figures of the host's side.
struct Programmed {
  int code = 0;
  bool correct = false;
  std::size_t size = 0;
  std::size_t sent = 0;
  std::size_t received = 0;
  std::size_t waits = 0;
  double inWrites = 0;
  double inWaits = 0;
  double wall = 0;
  double cpu = 0;
};

Programmed programOnce(std::size_t kilobytes, unsigned rate, bool byteByByte, std::chrono::microseconds spin,
                       Console& console, Progress* progress) {
  testsupport::TempDir dir;
  HexImages images;
  images.clear();
  std::mt19937 random(1);
  const std::size_t size = std::min<std::size_t>(kilobytes * 1024, FlashSize);
  for (std::size_t i = 0; i < size; ++i) images.flash[i] = static_cast<std::uint8_t>(random());
  images.flashTop = static_cast<std::int32_t>(size) - 1;
  const auto hexPath = dir / "image.hex";
  std::ofstream(hexPath, std::ios::binary) << buildTransferRecords(images, {16, -1, {}});

  PacedEmulator emulator(rate, spin);
  isp_loader::LoaderEngine& engine = emulator.engine;
  isp_loader::PtyServer& server = emulator.server;

  StopSignal stop;
  PosixSerialPort posixPort(&stop);
  CountingPort port(posixPort);
  SteadyClock clock;
  const std::string options = "vestral -c " + server.slavePath() + " -b " + std::to_string(rate) + " -f " +
                              hexPath.string() + (byteByByte ? " -m 1" : "");
  PosixTempFiles tempFiles((dir.path()).string());
  PosixOutputFiles outputFiles;
  ImageStepServices services;
  services.tempFiles = &tempFiles;
  services.outputFiles = &outputFiles;
  services.progress = progress;

  Programmed result;
  result.size = size;
  {
    Run run(ParseOptions(options), port, console, stop, clock, services);
    run.link().open();
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    run.StartTick = clock.now();
    if (!run.link().Synchronise()) {
      std::fprintf(stderr, "synchronisation failed\n");
      result.code = 1;
    } else {
      result.code = runImageStep(run);
    }
    result.cpu = threadCpuSeconds() - cpuStart;
    result.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    run.link().close();
  }
  emulator.finish();

  result.correct = true;
  for (std::size_t i = 0; i < size; ++i) result.correct = result.correct && engine.flash()[i] == images.flash[i];
  result.sent = port.sent;
  result.received = port.received;
  result.waits = port.waits;
  result.inWrites = port.inWrites.count();
  result.inWaits = port.inWaits.count();
  return result;
}

bool runMode(std::size_t kilobytes, unsigned rate, bool byteByByte, std::chrono::microseconds spin, double* ratio) {
  QuietConsole console;
  const Programmed r = programOnce(kilobytes, rate, byteByByte, spin, console, nullptr);
  // The line is full duplex: the run cannot end before the busier direction
  // has carried its bytes, ten bits each.
  const double sentWire = static_cast<double>(r.sent) * 10.0 / rate;
  const double receivedWire = static_cast<double>(r.received) * 10.0 / rate;
  const double ideal = std::max(sentWire, receivedWire);
  std::printf("vestral programming bench: %zu KB, %s, %u baud, pty emulator (spins %lld us)\n", r.size / 1024,
              byteByByte ? "byte by byte" : "line by line", rate, static_cast<long long>(spin.count()));
  std::printf("  result            : exit code %d, image %s, %zu records sent again\n", r.code,
              r.correct ? "correct" : "WRONG", console.troubles);
  std::printf("  bytes sent        : %zu (%.3f s on the wire)\n", r.sent, sentWire);
  std::printf("  bytes received    : %zu (%.3f s on the wire)\n", r.received, receivedWire);
  std::printf("  wall time         : %.3f s (%.3f s in writes, %.3f s in %zu waits for answers)\n", r.wall, r.inWrites,
              r.inWaits, r.waits);
  std::printf("  ideal wire time   : %.3f s\n", ideal);
  const Targets& targets = byteByByte ? ByteByByteTargets : LineByLineTargets;
  std::printf("  ratio             : %.4f (target <= %.2f)\n", r.wall / ideal, targets.ratio);
  std::printf("  host CPU time     : %.3f s = %.2f %% of wall (target %s %.0f %%)\n", r.cpu, 100.0 * r.cpu / r.wall,
              targets.cpuRelation, targets.cpuShare);
  if (ratio != nullptr) *ratio = r.wall / ideal;
  return r.code == 0 && r.correct;
}

// A terminal for the run's output and its progress line, as a user's: one
// pseudo-terminal for standard output and standard error, its screen side
// read (and dropped) on a thread of its own.
class BenchTerminal {
 public:
  BenchTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[64] = {};
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0)
      return;
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    reading_ = std::thread([this] {
      std::array<char, 4096> buffer{};
      for (;;) {
        std::array<pollfd, 2> fds{pollfd{master_, POLLIN, 0}, pollfd{stopFd_, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0 || fds[1].revents != 0) return;
        if (::read(master_, buffer.data(), buffer.size()) <= 0) return;
      }
    });
  }
  ~BenchTerminal() {
    if (reading_.joinable()) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
      reading_.join();
    }
    for (const int fd : {slave_, master_, stopFd_})
      if (fd >= 0) ::close(fd);
  }
  BenchTerminal(const BenchTerminal&) = delete;
  BenchTerminal& operator=(const BenchTerminal&) = delete;
  int fd() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  int stopFd_ = -1;
  std::thread reading_;
};

// The progress line costs the host no measurable CPU: the same run on a
// terminal with and without it.
bool runProgressComparison(std::size_t kilobytes, unsigned rate, std::chrono::microseconds spin) {
  BenchTerminal terminal;
  if (terminal.fd() < 0) {
    std::printf("progress bench: no pseudo-terminal\n");
    return false;
  }
  std::printf("progress line, %zu KB line by line, output and standard error on one pty:\n", kilobytes);
  bool ok = true;
  double cpuWithout = 0;
  for (const bool withProgress : {false, true}) {
    TerminalConsole console(terminal.fd(), -1, terminal.fd());
    SteadyClock clock;
    TerminalStatusLine line(clock, terminal.fd(), terminal.fd());
    ProgressMeter meter(clock, line);
    if (withProgress) console.setStatusLine(&line);
    const Programmed r =
        programOnce(kilobytes, rate, false, spin, console, withProgress ? static_cast<Progress*>(&meter) : nullptr);
    console.setStatusLine(nullptr);
    std::printf("  %-16s : exit code %d, image %s, wall %.3f s, host CPU %.3f s = %.2f %% of wall\n",
                withProgress ? "with progress" : "without progress", r.code, r.correct ? "correct" : "WRONG", r.wall,
                r.cpu, 100.0 * r.cpu / r.wall);
    ok = ok && r.code == 0 && r.correct;
    if (!withProgress) cpuWithout = r.cpu;
    else
      std::printf("  progress costs   : %+.3f s host CPU (%+.1f %% of the run without; two runs alike differ by\n"
                  "                     about as much on a busy machine)\n",
                  r.cpu - cpuWithout, cpuWithout > 0 ? 100.0 * (r.cpu - cpuWithout) / cpuWithout : 0.0);
  }
  return ok;
}

// What one byte's exchange costs on this machine with nothing of vestral's
// in it: the same emulator echoes sync characters sent one at a time by a
// bare write, poll and read. Byte by byte cannot do better than this; the
// difference is vestral's own.
void runBareExchange(unsigned rate, std::chrono::microseconds spin) {
  constexpr int Exchanges = 4096;
  PacedEmulator emulator(rate, spin);
  const int fd = ::open(emulator.server.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  int echoed = 0;
  double wall = 0;
  double cpu = 0;
  if (fd >= 0) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    for (int i = 0; i < Exchanges; ++i) {
      char c = 'U';
      if (::write(fd, &c, 1) != 1) break;
      pollfd line{fd, POLLIN, 0};
      const timespec timeout{0, 100'000'000};
      if (::ppoll(&line, 1, &timeout, nullptr) != 1 || ::read(fd, &c, 1) != 1) break;
      ++echoed;
    }
    cpu = threadCpuSeconds() - cpuStart;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    ::close(fd);
  }
  emulator.finish();
  if (echoed == 0) {
    std::printf("bare exchange: no echo\n");
    return;
  }
  const double twoCharacters = 2 * 10.0 / rate;
  std::printf("bare exchange, for comparison: %d bytes one at a time by write, poll and read\n", echoed);
  std::printf("  per byte          : %.1f us (%.3f x two character times), %.1f us host CPU (%.2f %% of wall)\n",
              1e6 * wall / echoed, wall / echoed / twoCharacters, 1e6 * cpu / echoed, 100.0 * cpu / wall);
}

}  // namespace
