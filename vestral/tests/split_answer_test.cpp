// A record's echo and answer split between two reads at every place they
// can be: the answer line ends wherever its line ends come, no time-out is
// waited, and a refused record is taken as refused and sent once more.
#include <gtest/gtest.h>

#include <algorithm>

#include "vestral/core/isp_link.h"
#include "vestral/tests/emulated_rig.h"
#include "vestral/tests/image_step_fixture.h"

namespace vestral {
namespace {

using isp_loader::FaultKind;
using isp_loader::FaultPlan;
using testing::EmulatedRig;

constexpr std::string_view DataRecord = ":0100000055AA";

// The data record's number among those the loader receives in a write.
unsigned dataRecordNumber() {
  EmulatedRig rig;
  testing::writeFile(rig.file("a.hex"), std::string(DataRecord) + "\r\n:00000001FF\r\n");
  rig.run("vestral -f " + rig.file("a.hex"));
  const auto& records = rig.engine.records();
  return static_cast<unsigned>(std::find(records.begin(), records.end(), DataRecord) - records.begin()) + 1;
}

TEST(EmulatedSplitAnswer, AnAnswerSplitAnywhereEndsItsLineWithoutATimeOut) {
  // The data record's echo, its answer ".\r\n" or "X\r\n": every split point
  // and one past them (the split then falls in the next record's output).
  const std::size_t splits = DataRecord.size() + 4;
  for (const char* method : {"0", "1"}) {
    for (const bool refused : {false, true}) {
      for (std::size_t at = 1; at <= splits; ++at) {
        SCOPED_TRACE(std::string("-m ") + method + (refused ? ", refused once" : "") + ", split after " +
                     std::to_string(at));
        isp_loader::LoaderConfig config;
        config.splitAt = at;
        FaultPlan faults;
        if (refused) faults.add(FaultKind::ChecksumError, dataRecordNumber());
        EmulatedRig rig(faults, config);
        testing::writeFile(rig.file("a.hex"), std::string(DataRecord) + "\r\n:00000001FF\r\n");
        EXPECT_EQ(rig.run("vestral -m " + std::string(method) + " -f " + rig.file("a.hex")), exit_code::Ok) << rig.text();
        // Every exchange of the run together took less than one answer time-out.
        EXPECT_LT(rig.clock.now(), link_timeout::RecordAnswer) << rig.text();
        EXPECT_EQ(rig.recordsLike(DataRecord), refused ? 2u : 1u) << rig.text();
        EXPECT_EQ(rig.printed("T89c51RD2 -> checksum error!"), refused) << rig.text();
        EXPECT_FALSE(rig.printed("Missed RD2 answer")) << rig.text();
        EXPECT_FALSE(rig.printed("Communication timeout")) << rig.text();
        EXPECT_TRUE(rig.printed("Reconnected  : 0\r\n")) << rig.text();
        EXPECT_EQ(rig.engine.flash()[0], 0x55);
      }
    }
  }
}

}  // namespace
}  // namespace vestral
