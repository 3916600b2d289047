// The whole stack over the USB layer: the programmer session reads a chip into
// a file and writes another image back, through libusb and the fake USB bus.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "brennik/core/chip_lookup.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/memory_chip_table.h"
#include "brennik/core/programmer.h"
#include "brennik/platform/files/complete_new_files.h"
#include "brennik/platform/usb/usb_programmer.h"
#include "brennik/tests/usb/emulated_usb_device.h"
#include "emulators/programmer/manual_clock.h"
#include "testsupport/temp_dir.h"

namespace {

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
  std::vector<std::string> lines;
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

// Transfers the open makes before the first command: one read of each in
// pipe that finds nothing waiting.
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
};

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

}  // namespace
