// The whole stack over the USB layer: the programmer session reads a chip into
// a file and writes another image back, through libusb and the fake USB bus.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "brennik/core/chip_lookup.h"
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

}  // namespace
