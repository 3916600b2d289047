// What the long steps tell their observer, run against the emulated boot
// loader: every record or block once, however often it went.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vestral
