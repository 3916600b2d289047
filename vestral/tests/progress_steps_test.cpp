// What the long steps tell their observer, run against the emulated boot
// loader: every record or block once, however often it went.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "vestral/core/progress.h"
#include "vestral/tests/emulated_rig.h"

namespace vestral {
namespace {

// Every call as text: "begin 0 4 172", "advance 1 57", "end".
struct RecordedProgress final : Progress {
  void begin(ProgressStage stage, std::size_t steps, std::size_t bytes) override {
    calls.push_back("begin " + std::to_string(static_cast<int>(stage)) + " " + std::to_string(steps) + " " +
                    std::to_string(bytes));
  }
  void advance(std::size_t steps, std::size_t bytes) override {
    calls.push_back("advance " + std::to_string(steps) + " " + std::to_string(bytes));
  }
  void end() override { calls.push_back("end"); }
  std::vector<std::string> calls;
};

// Two flash records, one EEPROM record and the end record: 4 records of
// 43, 43, 19 and 11 characters, each with 14 NUL bytes behind it.
constexpr const char* Image =
    ":10000000000102030405060708090A0B0C0D0E0F78\n"
    ":10001000101112131415161718191A1B1C1D1E1F68\n"
    ":04000020A1B2C3D4F2\n"
    ":00000001FF\n";

TEST(EmulatedProgress, ARecordSentAgainCountsOnceAndEachVerificationHasItsStep) {
  // the loader's fifth record is the second of the image (erase, two security reads before)
  testing::EmulatedRig rig(isp_loader::FaultPlan::parse("checksum@5"));
  RecordedProgress progress;
  rig.progress = &progress;
  std::ofstream(rig.file("image.hex"), std::ios::binary) << Image;
  ASSERT_EQ(rig.run("vestral -c COM2 -f " + rig.file("image.hex") + " -v 1"), 0) << rig.text();
  ASSERT_TRUE(rig.printed("checksum error!")) << rig.text();
  const std::vector<std::string> expected{
      "begin 0 4 172", "advance 0 0", "advance 1 57", "advance 2 114", "advance 3 147", "end",
      "begin 3 1 512", "advance 1 512", "end",   // verifying the flash
      "begin 4 1 512", "advance 1 512", "end",   // verifying the EEPROM
  };
  EXPECT_EQ(progress.calls, expected);
}

TEST(EmulatedProgress, AReadCountsItsBlocks) {
  testing::EmulatedRig rig;
  RecordedProgress progress;
  rig.progress = &progress;
  ASSERT_EQ(rig.run("vestral -c COM2 -r 0 -f " + rig.file("eeprom.hex")), 0) << rig.text();
  const std::vector<std::string> expected{"begin 2 4 2048", "advance 1 512", "advance 2 1024",
                                          "advance 3 1536", "advance 4 2048", "end"};
  EXPECT_EQ(progress.calls, expected);
}

// Every line the meter shows.
struct ShownLines final : StatusLine {
  void show(std::string_view text) override { lines.emplace_back(text); }
  void clear() override {}
  std::vector<std::string> lines;
};

// Byte by byte on a paced 9600 Bd line (a few seconds of virtual time): the
// line is shown a few times a second, and from a second into the transfer
// on with a rate and the time left.
TEST(EmulatedProgress, ByteByByteShowsARateOnceASecondOfDataHasGone) {
  testing::EmulatedRig rig({}, isp_loader::LoaderConfig{9600, true});
  ShownLines shown;
  ProgressMeter meter(rig.clock, shown);
  rig.progress = &meter;
  std::ofstream big(rig.file("big.hex"), std::ios::binary);
  for (unsigned address = 0; address < 0x400; address += 16) {
    char record[64];
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    std::string data;
    for (unsigned i = 0; i < 16; ++i) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", i);
      data += digits;
      sum += i;
    }
    std::snprintf(record, sizeof record, ":10%04X00%s%02X\n", address, data.c_str(), (0x100 - (sum & 0xFF)) & 0xFF);
    big << record;
  }
  big << ":00000001FF\n";
  big.close();
  const Millis start = rig.clock.now();
  ASSERT_EQ(rig.run("vestral -m 1 -f " + rig.file("big.hex")), 0) << rig.text();
  const double seconds = static_cast<double>((rig.clock.now() - start).count()) / 1000.0;
  ASSERT_GT(seconds, 3.0);  // long enough to see a rate
  std::size_t withRate = 0;
  for (const std::string& line : shown.lines) withRate += line.find(" KB/s, ") != std::string::npos && line.find("--") == std::string::npos;
  EXPECT_GE(withRate, shown.lines.size() / 2) << ::testing::PrintToString(shown.lines);
  EXPECT_LE(static_cast<double>(shown.lines.size()), 4 * seconds + 2);
}

}  // namespace
}  // namespace vestral
