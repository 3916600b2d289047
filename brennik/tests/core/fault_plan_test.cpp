// The emulator's fault plans print as one line that reads back the same.
#include <gtest/gtest.h>

#include "emulators/programmer/fault_plan.h"

namespace programmer_emu {
namespace {

TEST(FaultPlanTest, PrintsAndParsesBack) {
  const FaultPlan plan{7, {{FaultKind::RefuseCommand, 3, 0}, {FaultKind::FailStatus, 1, 0}, {FaultKind::Stall, 5, 0},
                           {FaultKind::StopShort, 2, 10}, {FaultKind::Break, 4, 1}, {FaultKind::FlipBits, 7, 3},
                           {FaultKind::StuckBytes, 1, 3}, {FaultKind::HaltedAtStart, 15, 0}, {FaultKind::Halt, 9, 0},
                           {FaultKind::LeftWaiting, 1, 2}}};
  const std::string line = plan.describe();
  EXPECT_EQ(line, "seed=7 refuse@3 status@1 stall@5:0 short@2:10 break@4:1 flip@7:3 stuck@1:3 halted@15 halt@9 waiting@1:2");
  EXPECT_EQ(FaultPlan::parse(line), plan);
  EXPECT_EQ(FaultPlan::parse(""), FaultPlan{});
}

TEST(FaultPlanTest, RejectsWhatItDoesNotKnow) {
  for (const char* bad : {"seed=x", "jam@1", "stall@0:5", "refuse@2:1", "short@2:", "flip", "stall@-1:0",
                          // only four pipes to halt; answers left waiting are held in memory
                          "halted@16", "halted@3:1", "halt@2:1", "waiting@17", "waiting@4294967295:1"}) {
    EXPECT_EQ(FaultPlan::parse(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace programmer_emu
