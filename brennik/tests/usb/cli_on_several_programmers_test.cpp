// brennik-cli as shipped, on three programmers on a umockdev USB bus: the
// program runs in its own process and reaches the emulated devices of this
// test through the umockdev preload it inherits.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "brennik/tests/cli/cli_fixture.h"
#include "brennik/tests/usb/emulated_usb_device.h"
#include "emulators/programmer/manual_clock.h"

namespace {

constexpr std::uint32_t kChipSize = 65536;  // AT29C512 (1F 5D) in the sample table

// Byte i is i*7 + seed + i/4096, truncated to 8 bits. For example, i = 4097 with seed 1 gives
// 28679 + 1 + 1 = 28681, which is 9 mod 256. The seed makes each programmer's chip differ, and
// i/4096 makes each 4 KB block differ.
std::vector<std::uint8_t> pattern(int seed) {
  std::vector<std::uint8_t> bytes(kChipSize);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(seed) + i / 4096);
  return bytes;
}

// The sum is taken in unsigned int and then cut to 16 bits. 65536 bytes of at most 255 sum to at
// most 16,711,680, so the int itself never overflows.
std::uint16_t sum16(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint16_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

// Three programmers: 1-1 with serial A100, 1-2 without one, 1-3 with B200.
class CliOnSeveralProgrammers : public CliTest {
 protected:
  // The chip table is prepended to every run's arguments, quoted so that it stays one argument.
  CliOnSeveralProgrammers() { leadingArgs = "--chips '" BRENNIK_CHIPS_DB "'"; }
  void SetUp() override {
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
    // The empty string gives the middle device no serial.
    const char* serials[] = {"A100", "", "B200"};
    for (int k = 0; k < 3; ++k) {
      models.push_back(std::make_unique<programmer_emu::ProgrammerModel>(clock));
      models.back()->insertChip({kChipSize, 0x1F, 0x5D});
      models.back()->loadChip(0, pattern(k));
      usbtest::DeviceSpec spec;
      spec.sysName = "1-" + std::to_string(k + 1);
      spec.address = k + 2;
      spec.serial = serials[k];
      // Each device holds a reference to its model, so the models must outlive the devices.
      // Members are destroyed in reverse order of declaration, so the devices go first.
      devices.push_back(std::make_unique<usbtest::EmulatedUsbDevice>(testbed, spec, *models.back()));
    }
  }

  std::vector<std::uint8_t> bytesOf(const std::string& name) const {
    const std::string text = contents(name);
    return {text.begin(), text.end()};
  }

  usbtest::Testbed testbed;
  programmer_emu::ManualClock clock;
  std::vector<std::unique_ptr<programmer_emu::ProgrammerModel>> models;
  std::vector<std::unique_ptr<usbtest::EmulatedUsbDevice>> devices;
};

TEST_F(CliOnSeveralProgrammers, ListsEveryProgrammerWithItsStrings) {
  const CliRun r = run("--list");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> lines = linesOf(r.out);
  // Both sides are sorted before comparing, so the bus's order does not matter.
  std::sort(lines.begin(), lines.end());  // the order is the bus's
  EXPECT_EQ(lines, (std::vector<std::string>{"1-1\tZentravik\tProgrammer\tA100", "1-2\tZentravik\tProgrammer\t",
                                             "1-3\tZentravik\tProgrammer\tB200"}));
}

TEST_F(CliOnSeveralProgrammers, ChoosesAProgrammerByNameOrBySerial) {
  struct Case {
    const char* device;
    std::size_t chosen;
  };
  // Each case names a device by its name or its serial, with the index of the model that must
  // receive the commands.
  for (const Case c : {Case{"1-2", 1}, Case{"B200", 2}, Case{"A100", 0}}) {
    SCOPED_TRACE(c.device);
    std::vector<std::size_t> before;
    // The size of each command log is taken before the run. Afterwards, only the chosen model's
    // log may have grown.
    for (const auto& m : models) before.push_back(m->commandLog().size());
    const CliRun r = run(std::string("--device ") + c.device + " identify");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (std::size_t k = 0; k < models.size(); ++k)
      EXPECT_EQ(models[k]->commandLog().size() > before[k], k == c.chosen) << "programmer " << k;
  }
}

TEST_F(CliOnSeveralProgrammers, UnknownNameIsRefusedWithTheNamesPresent) {
  const CliRun r = run("--device 2-7 identify");
  // An unknown name ends with exit code 4. The error must list the names present, and no
  // programmer may receive any command.
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_NE(r.err.find("нет программатора с именем «2-7»"), std::string::npos) << r.err;
  for (const char* name : {"1-1", "1-2", "1-3"}) EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
  for (const auto& m : models) EXPECT_TRUE(m->commandLog().empty());
}

TEST_F(CliOnSeveralProgrammers, AllIdentifiesEveryChip) {
  const CliRun r = run("--all identify");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"1-1", "1-2", "1-3"}) {
    EXPECT_NE(r.out.find(std::string("[") + name + "]   AT29C512. Объем: 65536 байт(а)."), std::string::npos)
        << r.out;
    EXPECT_NE(summaryRow(r, name).find("AT29C512"), std::string::npos) << r.out;
  }
}

TEST_F(CliOnSeveralProgrammers, AllReadsEachChipIntoItsOwnFileAndWritesOneImageToAll) {
  // {device} is replaced by each programmer's name, giving chip-1-1.bin, chip-1-2.bin and
  // chip-1-3.bin.
  CliRun r = run("--all read 'chip-{device}.bin'");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (int k = 0; k < 3; ++k) {
    const std::string name = "1-" + std::to_string(k + 1);
    EXPECT_EQ(bytesOf("chip-" + name + ".bin"), pattern(k)) << name;
    char sum[8];
    // The checksum is formatted as four uppercase hex digits plus "h", the form the summary row is
    // searched for.
    std::snprintf(sum, sizeof sum, "%04Xh", sum16(pattern(k)));
    EXPECT_NE(summaryRow(r, name).find(sum), std::string::npos) << r.out;
  }
  // Lines are whole and prefixed, and every programmer's own lines keep their order.
  const std::vector<std::string> lines = linesOf(r.out);
  for (const char* name : {"[1-1] ", "[1-2] ", "[1-3] "}) {
    std::vector<std::string> own;
    for (const std::string& line : lines)
      if (line.starts_with(name)) own.push_back(line.substr(std::string(name).size()));
    ASSERT_GE(own.size(), 4u) << r.out;
    EXPECT_EQ(own[1], "+++ Начало чтения чипа.");
    EXPECT_EQ(own.back(), "--- Окончание чтения чипа.");
  }

  // The same file goes to every chip (blank ones: programming only clears bits).
  for (const auto& m : models) m->insertChip({kChipSize, 0x1F, 0x5D});
  std::vector<std::uint8_t> image(kChipSize);
  // iota over uint8_t wraps after 255, so the image runs 5, 6, …, 255, 0, 1, … and repeats every
  // 256 bytes.
  std::iota(image.begin(), image.end(), std::uint8_t{5});
  std::ofstream(dir / "image.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  r = run("--all write image.bin");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const auto& m : models) EXPECT_EQ(m->chipContents(), image);
}

TEST_F(CliOnSeveralProgrammers, UnpluggedMidReadFailsItsOwnRowAndTheOthersFinish) {
  // The middle device disappears after one data block, so only its read can end unfinished.
  devices[1]->unplugAfterDataBlocks(1);
  const CliRun r = run("--all --wait-limit 0 read 'chip-{device}.bin'");
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;  // "Завершить": the wait limit is used up
  EXPECT_NE(summaryRow(r, "1-2").find("неудача (код 2)"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(dir / "chip-1-2.bin")) << "an unfinished read leaves no file";
  // The other two programmers still produce whole files with their own patterns.
  EXPECT_EQ(bytesOf("chip-1-1.bin"), pattern(0));
  EXPECT_EQ(bytesOf("chip-1-3.bin"), pattern(2));
  EXPECT_NE(summaryRow(r, "1-1").find(" успешно "), std::string::npos) << r.out;
  EXPECT_NE(summaryRow(r, "1-3").find(" успешно "), std::string::npos) << r.out;
  // Pulled out mid-read, so on purpose: its stream stays unread.
  EXPECT_EQ(devices[1]->takeViolations(), std::vector<std::string>{"data-in blocks left unread at the end"});
}

}  // namespace
