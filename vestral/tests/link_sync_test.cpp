// Synchronisation and the command exchanges, against the boot-loader emulator.
#include <gtest/gtest.h>

#include "vestral/core/maintenance.h"
#include "vestral/tests/emulated_rig.h"

namespace vestral {
namespace {

using isp_loader::FaultKind;
using isp_loader::FaultPlan;
using testing::EmulatedRig;

struct LinkRig : EmulatedRig {
  explicit LinkRig(FaultPlan faults = {}) : EmulatedRig(std::move(faults)), run(Settings{}, port, console, stop, clock) {
    run.link().open();
  }
  Run run;
};

std::string repeat(std::string_view text, int times) {
  std::string result;
  for (int i = 0; i < times; ++i) result += text;
  return result;
}

TEST(EmulatedLink, ElevenEchoesInARowSynchronise) {
  LinkRig rig;
  EXPECT_TRUE(rig.run.link().Synchronise());
  EXPECT_EQ(rig.engine.syncCharacters(), 11u);
  EXPECT_EQ(rig.port.wire(), std::string(11, 'U'));
  EXPECT_EQ(rig.text(), "Synchronization with T89c51RD2 started: " + repeat(".U", 11));
  EXPECT_EQ(rig.port.opens(), 1u);
}

TEST(EmulatedLink, AnEchoBackBeforeTheWaitBeginsStillCounts) {
  // At 115200 Bd the echo of a "U" is back while the write still holds for
  // its wire time (virtual time moves in whole milliseconds). Taken for old
  // input, it would make every attempt look silent.
  EmulatedRig rig({}, isp_loader::LoaderConfig{115200, true});
  Settings settings;
  settings.baudRate = 115200;
  vestral::Run run(settings, rig.port, rig.console, rig.stop, rig.clock);
  run.link().open();
  EXPECT_TRUE(run.link().Synchronise());
  EXPECT_EQ(rig.engine.syncCharacters(), 11u);
  EXPECT_EQ(rig.port.opens(), 1u);
}

TEST(EmulatedLink, AnAnswerWithoutUStartsTheRunAgain) {
  LinkRig rig(FaultPlan{}.add(FaultKind::BadSyncEcho, 6));
  EXPECT_TRUE(rig.run.link().Synchronise());
  EXPECT_EQ(rig.engine.syncCharacters(), 6u + 11u);
  EXPECT_EQ(rig.text(), "Synchronization with T89c51RD2 started: " + repeat(".U", 5) + ".#" + repeat(".U", 11));
  EXPECT_EQ(rig.port.opens(), 1u);  // an answer, even a wrong one, is no silence
}

TEST(EmulatedLink, SilentAttemptsStartTheLineAfreshAndResetTheRun) {
  LinkRig rig(FaultPlan{}.add(FaultKind::NoSyncEcho, 3));
  EXPECT_TRUE(rig.run.link().Synchronise());
  EXPECT_EQ(rig.engine.syncCharacters(), 14u);
  // the port is kept: never closed and opened again
  EXPECT_EQ(rig.port.opens(), 1u);
  EXPECT_EQ(rig.port.closes(), 0u);
  EXPECT_EQ(rig.port.resynchronisations(), 3u);
  EXPECT_EQ(rig.text(), "Synchronization with T89c51RD2 started: ..." + repeat(".U", 11));
  EXPECT_EQ(rig.clock.now().count() / 100, 15);  // three 500 ms time-outs, the echoes take a few ms
}

TEST(EmulatedLink, AnswerCompleteBeforeTheWaitStillCounts) {
  // With slow characters the security answer trickles in; the LF wait ends
  // on the answer's line end and the whole text is read.
  LinkRig rig(FaultPlan{}.add(FaultKind::SlowCharacters, 1, 20));
  rig.engine.setSecurityByte(0xFE);
  EXPECT_EQ(ReadSecurityState(rig.run), SecurityWriteLocked);
  EXPECT_NE(rig.run.link().LastAnswer.find(":020000050700F2FE"), std::string::npos);
}

TEST(EmulatedLink, SecurityAnswerWithoutAByteIsAnError) {
  // The loader never answers: the time-out passes and the empty answer is refused.
  LinkRig rig(FaultPlan{}.add(FaultKind::Silence, 1, 5000));
  try {
    ReadSecurityState(rig.run);
    FAIL() << "an empty answer gave a state";
  } catch (const RunError& error) {
    EXPECT_EQ(std::string(error.what()),
              "the boot loader's answer to the security byte request holds no security byte: "
              "\":020000050700F2\"");
    EXPECT_EQ(error.exitCode(), exit_code::Error);
  }
  EXPECT_GE(rig.clock.now(), Millis(1000));  // the whole time-out, in virtual time
}

TEST(EmulatedLink, BootStatusByteAnswers) {
  LinkRig rig;
  SetBootStatusByte(rig.run);
  EXPECT_EQ(rig.engine.bootStatusByte(), 0x00);
  EXPECT_EQ(rig.text(), "Boot status byte 00h successfully set.\r\n\n");
  EXPECT_EQ(rig.run.exitCode(), exit_code::Ok);

  LinkRig locked(FaultPlan{}.add(FaultKind::LockedChip, 0, 0xFE));
  SetBootStatusByte(locked.run);
  EXPECT_EQ(locked.text(), "Boot status byte 00h unsuccessfully set.\r\n\n");
  EXPECT_EQ(locked.run.exitCode(), exit_code::Locked);
}

TEST(EmulatedLink, EraseReportsDoneEvenWithoutAnswer) {
  LinkRig rig(FaultPlan{}.add(FaultKind::Silence, 1, 60000));
  EraseChip(rig.run);
  EXPECT_EQ(rig.text(), "\r\nErasing chip, please wait.\nFull chip erase done.\n");
  EXPECT_EQ(rig.clock.now().count() / 1000, 10);  // the whole 10 s time-out, in virtual time
}

}  // namespace
}  // namespace vestral
