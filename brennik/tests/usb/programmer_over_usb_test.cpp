// The whole stack over the USB layer: the programmer session reads a chip into
// a file and writes another image back, through libusb and the fake USB bus.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <thread>
#include <vector>

#include "brennik/core/chip_lookup.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/memory_chip_table.h"
#include "brennik/core/programmer.h"
#include "brennik/platform/files/complete_new_files.h"
#include "brennik/platform/usb/usb_programmer.h"
#include "brennik/tests/usb/emulated_usb_device.h"
#include "emulators/programmer/emulated_pipes.h"
#include "emulators/programmer/manual_clock.h"
#include "testsupport/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using brennik::FailureChoice;
using brennik::Millis;

// Answers the save and open dialogs with one file; any transfer failure ends the run.
class OneFileInteraction final : public brennik::Interaction {
 public:
  explicit OneFileInteraction(std::string file) : file_(std::move(file)) {}
  FailureChoice transferFailed(const std::string& text, const std::string&) override {
    failures.push_back(text);
    return FailureChoice::End;
  }
  void fatal(const std::string& text) override { failures.push_back(text); }
  void error(const std::string& text) override { failures.push_back(text); }
  bool confirm(const std::string&) override { return true; }
  std::optional<std::string> chooseSaveFile() override { return file_; }
  std::optional<std::string> chooseOpenFile() override { return file_; }
  std::vector<std::string> failures;

 private:
  std::string file_;
};

class LineLog final : public brennik::OperationLog {
 public:
  void append(std::string_view line) override { lines.emplace_back(line); }
  // Called after each data block with the bytes done so far.
  void progress(std::string_view step, std::uint64_t done, std::uint64_t) override {
    if (onProgress) onProgress(step, done);
  }
  bool has(std::string_view line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  std::vector<std::string> lines;
  std::function<void(std::string_view step, std::uint64_t done)> onProgress;
};

std::vector<std::uint8_t> fileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProgrammerOverUsb, ReadsAChipIntoAFileAndWritesAnImageBack) {
  usbtest::Testbed testbed;
  ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
  programmer_emu::ManualClock deviceClock;
  programmer_emu::ProgrammerModel model{deviceClock};
  model.insertChip({65536, 0x1F, 0x5D});
  std::vector<std::uint8_t> contents(65536);
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i * 13 + i / 4096);
  model.loadChip(0, contents);
  usbtest::EmulatedUsbDevice device(testbed, {}, model);

  testsupport::TempDir dir;
  const std::string file = (dir / "chip.bin").string();
  brennik::MemoryChipTable table;
  table.add(brennik::MemoryChipTable::Chip(brennik::ChipCode(0x1F, 0x5D), "TEST", "512K", "4", "2", "255"));
  OneFileInteraction ui(file);
  LineLog log;
  brennik::SteadyClock clock;
  auto pipes = brennik::openProgrammer({[](Millis) {}});
  brennik::files::CompleteNewFiles files;
  brennik::Programmer programmer(*pipes, table, ui, log, clock, files);

  ASSERT_TRUE(programmer.read(false));
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(fileBytes(file), contents);

  // A blank chip, and the image that was read goes back in.
  model.insertChip({65536, 0x1F, 0x5D});
  ASSERT_TRUE(programmer.write(false));
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(model.chipContents(), contents);
  EXPECT_TRUE(ui.failures.empty());
  EXPECT_EQ(log.lines.back(), "--- Окончание записи чипа.");
}

// --- a programmer that a killed run or a stall left out of step ---

using programmer_emu::FaultPlan;

// Transfers the open makes before the first command: one on each of the
// answer and data-in pipes that finds nothing (nothing is sent).
constexpr std::uint32_t kOpenReads = 2;

struct Fixture {
  explicit Fixture(const std::string& faults) {
    model.insertChip({65536, 0x1F, 0x5D});
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<std::uint8_t>(i * 5 + i / 4096);
    model.loadChip(0, contents);
    model.setFaults(*FaultPlan::parse(faults));
    table.add(brennik::MemoryChipTable::Chip(brennik::ChipCode(0x1F, 0x5D), "TEST", "512K", "4", "2", "255"));
  }
  usbtest::Testbed testbed;
  programmer_emu::ManualClock deviceClock;
  programmer_emu::ProgrammerModel model{deviceClock};
  std::vector<std::uint8_t> contents = std::vector<std::uint8_t>(65536);
  usbtest::EmulatedUsbDevice device{testbed, {}, model};
  testsupport::TempDir dir;
  std::string file = (dir / "chip.bin").string();
  brennik::MemoryChipTable table;
  OneFileInteraction ui{file};
  LineLog log;
  // Only a failed transfer's cycle waits on it: a stall costs no real time.
  programmer_emu::ManualClock clock;
  // Under the runtime folder, which a session always has.
  std::filesystem::path records = [this] {
    std::filesystem::create_directories(dir / "runtime");
    return dir / "runtime" / "brennik";
  }();
};

// A writer that is gone: this PID, but not this process's start time.
brennik::usb::WriterIdentity GoneWriter() { return {static_cast<long>(::getpid()), 1}; }

struct LeftOverCase {
  const char* name;
  const char* faults;
};

void PrintTo(const LeftOverCase& row, std::ostream* out) { *out << row.name; }

class ProgrammerLeftOutOfStep : public ::testing::TestWithParam<LeftOverCase> {};

// Without the recovery at open, halted pipes fail the first command, a stale
// status answer is read as the chip's ID (no chip found) and stale blocks
// land at the start of the file.
TEST_P(ProgrammerLeftOutOfStep, IsBroughtBackAtOpenAndReadsTheRightChip) {
  Fixture f(GetParam().faults);
  ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
  auto pipes = brennik::openProgrammer({[](Millis) {}});
  EXPECT_EQ(f.device.clearedHalts(), 4);
  brennik::files::CompleteNewFiles files;
  brennik::Programmer programmer(*pipes, f.table, f.ui, f.log, f.clock, files);

  ASSERT_TRUE(programmer.identify());
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(programmer.currentChip().Name, "TEST");
  ASSERT_TRUE(programmer.read(false));
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(fileBytes(f.file), f.contents);
  EXPECT_TRUE(f.ui.failures.empty());
  // The open sent no command: identify, then the read's identify and burst read.
  ASSERT_EQ(f.model.commandLog().size(), 3u);
  EXPECT_EQ(f.model.commandLog()[0][0], 0x80);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgrammerLeftOutOfStep,
                         ::testing::Values(LeftOverCase{"AllPipesHalted", "halted@15"},
                                           LeftOverCase{"AnswerLeftWaiting", "waiting@1"},
                                           LeftOverCase{"AnswersAndBlocksLeftWaiting", "waiting@2:3"},
                                           // The halts go first: the stale answer sits behind one.
                                           LeftOverCase{"HaltedWithAnAnswerBehind", "halted@5 waiting@1:1"}),
                         [](const auto& row) { return std::string(row.param.name); });

struct StallCase {
  const char* name;
  std::uint32_t transfer;  // counted from the first of the test's own
  bool duringRead;         // else during an identification
};

void PrintTo(const StallCase& row, std::ostream* out) { *out << row.name; }

class StallMidOperation : public ::testing::TestWithParam<StallCase> {};

TEST_P(StallMidOperation, FailsThatOperationAndTheNextOneWorks) {
  Fixture f("halt@" + std::to_string(kOpenReads + GetParam().transfer));
  ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
  auto pipes = brennik::openProgrammer({[](Millis) {}});
  brennik::files::CompleteNewFiles files;
  brennik::Programmer programmer(*pipes, f.table, f.ui, f.log, f.clock, files);

  // The stalled transfer keeps its usual report: the failure dialog, and the
  // run ends when the user says so.
  try {
    GetParam().duringRead ? programmer.read(true) : programmer.identify();
    FAIL() << "the stalled operation went through";
  } catch (const brennik::ProgramEnd& end) {
    EXPECT_EQ(end.exitCode(), brennik::exit_code::UserEnded);
  }
  ASSERT_EQ(f.ui.failures.size(), 1u);
  f.ui.failures.clear();

  ASSERT_TRUE(programmer.read(false));
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(fileBytes(f.file), f.contents);
  EXPECT_TRUE(f.ui.failures.empty());
  EXPECT_EQ(f.device.clearedHalts(), 4 + 1);  // at open, then the stalled pipe only
}

INSTANTIATE_TEST_SUITE_P(Cases, StallMidOperation,
                         ::testing::Values(StallCase{"AnswerToIdentify", 2, false},
                                           // identify (2), burst read command and answer (2), third block
                                           StallCase{"ThirdDataBlockOfARead", 7, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// --- a write cut short in its data phase ---

void writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The programmer still expects the rest of the image and would take the next
// command block as data, and never answer it. After a stop the write is
// finished with blocks of FFh, which leave the chip's other bytes as they
// were; after a run that ended (the next start) the open does the same.
TEST(WriteCutShort, StoppedTheProgrammerIsReadyForTheNextCommandInTheSameRun) {
  Fixture f("");
  ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
  // The real clock, as the transfers over USB wait on it: a command taken as
  // data fails after one answer cycle instead of being waited for again and again.
  brennik::SteadyClock steady;
  std::vector<std::uint8_t> image(65536);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 3 + 1);
  writeFile(f.file, image);
  auto pipes = brennik::openProgrammer({[](Millis) {}});
  brennik::files::CompleteNewFiles files;
  brennik::Programmer programmer(*pipes, f.table, f.ui, f.log, steady, files);
  brennik::StopToken stop;
  f.log.onProgress = [&](std::string_view step, std::uint64_t done) {
    if (step == "Запись" && done == 8192) stop.raise();
  };

  ASSERT_TRUE(programmer.write(true, stop));
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  EXPECT_TRUE(f.log.has("  Записано 8192 байт из 65536."));
  EXPECT_TRUE(f.log.has(brennik::OperationStoppedLine.str()));

  ASSERT_TRUE(programmer.identify());
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(programmer.currentChip().Name, "TEST");
  EXPECT_TRUE(f.ui.failures.empty());
  // Two blocks written (programming clears bits), the rest as it was.
  std::vector<std::uint8_t> expected = f.contents;
  for (std::size_t i = 0; i < 8192; ++i) expected[i] &= image[i];
  EXPECT_EQ(f.model.chipContents(), expected);
  EXPECT_EQ(f.model.commandLog().back()[0], 0x80);
}

// A run that ended in the data phase (as "Завершить" or a killed program
// ends it) leaves the record of what it owes; the next start finishes
// exactly that before its first command, and says so in the log.
TEST(WriteCutShort, EndedTheNextRunFinishesWhatItsRecordOwes) {
  Fixture f("");
  ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
  // The real clock, as the transfers over USB wait on it: a command taken as
  // data fails after one answer cycle instead of being waited for again and again.
  brennik::SteadyClock steady;
  writeFile(f.file, std::vector<std::uint8_t>(65536, 0x00));
  {
    brennik::UsbOpenOptions first{[](Millis) {}};
    first.recordFolder = f.records;
    first.writer = GoneWriter();
    auto pipes = brennik::openProgrammer(first);
    brennik::files::CompleteNewFiles files;
    brennik::Programmer programmer(*pipes, f.table, f.ui, f.log, steady, files);
    // The run ends there: nothing settles the programmer.
    f.log.onProgress = [](std::string_view, std::uint64_t done) {
      if (done == 3 * 4096) throw brennik::ProgramEnd(brennik::exit_code::UserEnded, "ended");
    };
    EXPECT_THROW(programmer.write(true), brennik::ProgramEnd);
    EXPECT_TRUE(f.log.has("  Записано 12288 байт из 65536."));
  }
  f.log.onProgress = nullptr;
  f.log.lines.clear();
  bool readOff = false;
  brennik::UsbOpenOptions next{[](Millis) {}, 2000ms, 50ms, 30000ms, nullptr,
                               [&](const brennik::usb::StaleInput&) { readOff = true; }};
  next.recordFolder = f.records;
  auto pipes = brennik::openProgrammer(next);
  EXPECT_FALSE(readOff);  // a programmer in a write has nothing to read off
  brennik::files::CompleteNewFiles files;
  brennik::Programmer programmer(*pipes, f.table, f.ui, f.log, steady, files);
  ASSERT_TRUE(programmer.identify());
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(programmer.currentChip().Name, "TEST");
  EXPECT_TRUE(f.ui.failures.empty());
  // The record was kept before the third block went out, so that block was
  // in doubt; the programmer had it, and answered after the thirteen others.
  EXPECT_EQ(std::vector<std::string>(f.log.lines.begin(), f.log.lines.begin() + 3),
            (std::vector<std::string>{"  Прошлый запуск прервал запись; программатор ждёт её оставшиеся блоки.",
                                      "  Записано 8192 байт из 65536.", "  Дописано блоков FFh: 13 (53248 байт)."}));
  EXPECT_FALSE(std::filesystem::exists(f.records / "open-write-1-1"));
  std::vector<std::uint8_t> expected = f.contents;
  std::fill_n(expected.begin(), 3 * 4096, std::uint8_t{0x00});
  EXPECT_EQ(f.model.chipContents(), expected);
}

// A record that must not make the start send anything: the programmer is
// idle (its idle data-out pipe takes blocks, so any sent would be a
// violation) and the first operation works.
struct RecordCase {
  const char* name;
  std::function<std::string()> record;  // the file's text
  const char* line;                     // the one log line it gives
  bool kept;                            // the record stays (its writer is alive)
};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

std::string recordText(const brennik::usb::WriterIdentity& writer, const std::string& device) {
  return "brennik open write\nwriter " + std::to_string(writer.pid) + " " + std::to_string(writer.startTime) +
         "\ndevice " + device + "\nblocks 5 16\n";
}

class LeftOpenRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(LeftOpenRecord, SendsNoDataToAnIdleProgrammer) {
  Fixture f("");
  ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
  std::filesystem::create_directories(f.records);
  const auto record = f.records / "open-write-1-1";
  std::ofstream(record) << GetParam().record();
  brennik::UsbOpenOptions options{[](Millis) {}};
  options.recordFolder = f.records;
  auto pipes = brennik::openProgrammer(options);
  brennik::SteadyClock steady;
  brennik::files::CompleteNewFiles files;
  brennik::Programmer programmer(*pipes, f.table, f.ui, f.log, steady, files);
  ASSERT_TRUE(programmer.identify());
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  std::string expected = GetParam().line;
  if (expected.find("%1") != std::string::npos) {
    expected.replace(expected.find("%1"), 2, GetParam().kept ? std::to_string(::getppid()) : record.string());
  }
  EXPECT_EQ(f.log.lines.front(), expected);
  EXPECT_EQ(f.log.lines[1], "");  // then the operation, as ever
  EXPECT_EQ(f.model.idleBlocksTaken(), 0u);
  EXPECT_EQ(std::filesystem::exists(record), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftOpenRecord,
    ::testing::Values(
        RecordCase{"Damaged", [] { return std::string("brennik open write\nwriter x\n"); },
                   "  Запись о прерванной записи повреждена (%1) и не учитывается; данные не посылаются.", false},
        RecordCase{"BlocksOutOfRange",
                   [] { return std::string("brennik open write\nwriter 1 1\ndevice 1.2\nblocks 9 8\n"); },
                   "  Запись о прерванной записи повреждена (%1) и не учитывается; данные не посылаются.", false},
        // The programmer was replugged (or power-cycled) since: a new address, and it expects nothing.
        RecordCase{"Replugged", [] { return recordText(GoneWriter(), "1.7"); },
                   "  Запись, прерванная прошлым запуском, не дописывается: программатор с тех пор переподключён и "
                   "данных не ждёт.",
                   false},
        // Another process still runs that write: it is left to it.
        RecordCase{"WriterAlive", [] { return recordText(*brennik::usb::WriterOf(::getppid()), "1.2"); },
                   "  В этот программатор пишет другой процесс (PID %1); его запись не трогается.", true}),
    [](const auto& row) { return std::string(row.param.name); });

// --- what the read-off at start costs and where it ends ---

// The largest chip of the table (8 MB) streams 256 blocks before its status
// answer: all of it is read off, however many there are, and the next start
// finds the chip.
TEST(StaleInputAtStart, TheWholeStreamOfTheLargestChipIsReadOff) {
  Fixture f("waiting@1:256");
  ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
  brennik::usb::StaleInput stale;
  auto pipes = brennik::openProgrammer({[](Millis) {}, 2000ms, 50ms, 30000ms, nullptr,
                                        [&](const brennik::usb::StaleInput& found) { stale = found; }});
  EXPECT_TRUE(stale.quiet);
  EXPECT_EQ(stale.blocksIn, 256u);
  EXPECT_EQ(stale.answers, 1u);
  brennik::files::CompleteNewFiles files;
  brennik::Programmer programmer(*pipes, f.table, f.ui, f.log, f.clock, files);
  ASSERT_TRUE(programmer.read(false));
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_EQ(fileBytes(f.file), f.contents);
  EXPECT_TRUE(f.ui.failures.empty());
}

// Whatever its idle data-out pipe does with a block (a buffered endpoint
// takes it), a healthy programmer is sent nothing at start.
TEST(StaleInputAtStart, AHealthyProgrammerIsSentNothingAndCostsOneQuietWait) {
  for (const auto idle : {programmer_emu::IdleDataOut::Takes, programmer_emu::IdleDataOut::Refuses}) {
    const char* name = idle == programmer_emu::IdleDataOut::Takes ? "takes" : "refuses";
    SCOPED_TRACE(name);
    Fixture f("");
    f.model.setIdleDataOut(idle);
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
    brennik::usb::StaleInput stale;
    auto pipes = brennik::openProgrammer({[](Millis) {}, 2000ms, 50ms, 30000ms, nullptr,
                                          [&](const brennik::usb::StaleInput& found) { stale = found; }});
    EXPECT_TRUE(stale.quiet);
    EXPECT_EQ(stale.found(), 0u);
    EXPECT_EQ(f.model.idleBlocksTaken(), 0u);
    EXPECT_EQ(f.device.unanswered(programmer_emu::Pipe::DataOut), 0);
    // A figure, not a bound: what the read-off adds to every start.
    std::cout << "read-off at start on a healthy programmer whose idle data pipe " << name << " blocks: "
              << stale.took.count() << " ms (quiet window 50 ms)\n";
  }
}

// The bound is in time: a programmer that never stops sending is left after
// `total`, measured on the clock given.
TEST(StaleInputAtStart, AStreamThatNeverEndsIsLeftAtTheTimeBound) {
  programmer_emu::ManualClock clock;
  programmer_emu::ProgrammerModel model{clock};
  model.setFaults(*FaultPlan::parse("waiting@1:1000000"));
  programmer_emu::EmulatedPipes pipes(model, clock);
  const Millis began = clock.now();
  const auto stale = brennik::usb::ReadOffStaleInput(pipes, clock, {Millis{50}, Millis{400}});
  EXPECT_FALSE(stale.quiet);
  EXPECT_GE(clock.now() - began, Millis{400});
  EXPECT_LT(clock.now() - began, Millis{500});
  EXPECT_GT(stale.blocksIn, 0u);
}

// A programmer left in a write that programs slowly: the start sends it
// nothing and reads nothing off it, and the first operation finishes the
// write from its record, waiting on each block as long as the block takes.
TEST(StaleInputAtStart, AWriteLeftOpenIsFinishedFromItsRecordHoweverSlowlyItPrograms) {
  Fixture f("");
  ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
  using programmer_emu::Pipe;
  std::array<std::uint8_t, 16> command{0xB0, 0x00, 0x00, 0x87, 0x02};  // write the 64 KB chip
  std::array<std::uint8_t, 16> answer{};
  std::vector<std::uint8_t> block(4096, 0x00);
  ASSERT_EQ(f.model.acceptOut(Pipe::Command, command).status, programmer_emu::PipeResult::Status::Completed);
  ASSERT_EQ(f.model.takeIn(Pipe::Answer, answer).status, programmer_emu::PipeResult::Status::Completed);
  for (int k = 0; k < 2; ++k) ASSERT_EQ(f.model.acceptOut(Pipe::DataOut, block).count, 4096u);
  f.deviceClock.advance(Millis{10000});
  f.model.setPacing({409600, {}});  // 10 ms a block, longer than each look at the pipes
  std::filesystem::create_directories(f.records);
  // Kept before the second block went out: that block is in doubt.
  std::ofstream(f.records / "open-write-1-1")
      << "brennik open write\nwriter " << GoneWriter().pid << " 1\ndevice 1.2\nblocks 1 16\n";
  brennik::UsbOpenOptions options{[](Millis) {}};
  options.recordFolder = f.records;
  auto pipes = brennik::openProgrammer(options);
  // The device's time runs as the host waits on it.
  std::atomic<bool> done{false};
  std::thread ticking([&] {
    while (!done) {
      f.deviceClock.advance(Millis{1});
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  brennik::SteadyClock steady;
  brennik::files::CompleteNewFiles files;
  brennik::Programmer programmer(*pipes, f.table, f.ui, f.log, steady, files);
  const bool ran = programmer.identify();
  done = true;
  ticking.join();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(programmer.lastOperationSucceeded());
  EXPECT_TRUE(f.log.has("  Записано 4096 байт из 65536."));
  // Fourteen certain blocks; the programmer had the doubtful one and
  // answered, so the fifteenth was never offered.
  EXPECT_TRUE(f.log.has("  Дописано блоков FFh: 14 (57344 байт)."));
  EXPECT_EQ(f.model.commandLog().back()[0], 0x80);
}

}  // namespace
