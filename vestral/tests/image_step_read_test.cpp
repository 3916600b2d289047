#include <gtest/gtest.h>

#include "vestral/tests/image_step_fixture.h"

namespace vestral {
namespace {

using isp_loader::FaultKind;
using isp_loader::FaultPlan;
using testing::ImageStepRig;
using testing::readFile;
using testing::writeFile;

void fillRandom(std::uint8_t* bytes, std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(random());
}

// What a read saves can be sent again unchanged and gives the same chip.
TEST(EmulatedImageStepRead, SavedFlashAndEepromWriteBackToTheSameChip) {
  ImageStepRig source;
  fillRandom(source.engine.flash().data(), FlashSize, 5);
  fillRandom(source.engine.eeprom().data(), EepromSize, 6);
  const auto flashFile = source.file("flash.hex");
  const auto eepromFile = source.file("eeprom.hex");
  ASSERT_EQ(source.run("-r 1 -f " + flashFile.string()), exit_code::Ok);
  EXPECT_TRUE(source.console->holds("\r\nReading flash contents address range - 0000h - FFFFh, please wait.\r\n\n"));
  EXPECT_EQ(source.console->count("#"), 128u);
  EXPECT_TRUE(source.console->holds("Flash reading successfully done.\r\n\n"));
  ASSERT_EQ(source.run("-r 0 -f " + eepromFile.string()), exit_code::Ok);
  EXPECT_TRUE(source.console->holds("0000h - 07FFh, please wait."));
  EXPECT_TRUE(source.console->holds("Eeprom reading successfully done."));

  const std::string flashText = readFile(flashFile);
  EXPECT_EQ(flashText.substr(0, 9), ":10000000");
  EXPECT_EQ(flashText.size(), 4096u * 45 + 13);  // 4096 records of 16 bytes, the end record

  ImageStepRig target;
  ASSERT_EQ(target.run("-v 1 -f " + flashFile.string()), exit_code::Ok);
  ASSERT_EQ(target.run("-v 1 -f " + eepromFile.string()), exit_code::Ok);
  EXPECT_TRUE(target.engine.flash() == source.engine.flash());
  EXPECT_TRUE(target.engine.eeprom() == source.engine.eeprom());
}

TEST(EmulatedImageStepRead, WithoutAFileTheRecordsGoToTheConsole) {
  ImageStepRig rig;
  rig.engine.eeprom()[0] = 0xAB;
  ASSERT_EQ(rig.run("-r 0"), exit_code::Ok);
  const auto done = rig.console->text().find("Eeprom reading successfully done.");
  const auto records = rig.console->text().find(":10000000ABFFFF");
  ASSERT_NE(done, std::string::npos);
  EXPECT_GT(records, done);
  EXPECT_TRUE(rig.console->holds(":00000001FF\r\n"));
}

TEST(EmulatedImageStepRead, AGarbledAnswerIsAskedForAgain) {
  ImageStepRig rig(FaultPlan{}.add(FaultKind::Garble, 2));  // the second chunk's first answer
  fillRandom(rig.engine.eeprom().data(), EepromSize, 9);
  ASSERT_EQ(rig.run("-r 0 -f " + rig.file("e.hex").string()), exit_code::Ok);
  EXPECT_TRUE(rig.console->holds("#+###\r\n"));
  HexImages saved;
  saved.clear();
  ASSERT_TRUE(loadHexText(readFile(rig.file("e.hex")), saved).ok);
  EXPECT_TRUE(saved.eeprom == rig.engine.eeprom());
}

TEST(EmulatedImageStepRead, AFailedReadLeavesTheOldFileAlone) {
  struct Case {
    const char* name;
    FaultPlan faults;
    int code;
  };
  const std::vector<Case> cases = {
      {"five garbled answers",
       FaultPlan{}.add(FaultKind::Garble, 1).add(FaultKind::Garble, 2).add(FaultKind::Garble, 3)
           .add(FaultKind::Garble, 4).add(FaultKind::Garble, 5),
       exit_code::VerifyFailed},
      {"ctrl-c", FaultPlan{}, exit_code::Aborted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageStepRig rig(c.faults);
    const auto file = rig.file("keep.hex");
    writeFile(file, "old\r\n");
    if (c.code == exit_code::Aborted) {
      rig.port.onWait = [&](unsigned wait) {
        if (wait == 40) rig.stop.raise();
      };
    }
    EXPECT_EQ(rig.run("-r 1 -f " + file.string()), c.code);
    EXPECT_TRUE(rig.console->holds("+++++\r\n\r\nFlash reading failed."));
    EXPECT_EQ(readFile(file), "old\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.dir.path()), {}), 2);
  }
}

// A boot loader that goes quiet in the middle of a read-back: the read or
// the verification ends by the chunk's deadline (in virtual time here) with
// its failure result and a line that says why, and nothing is saved. An
// answer cut short is asked for again and the read goes on.
TEST(EmulatedImageStepRead, ALoaderThatGoesSilentEndsTheReadAndTheVerification) {
  constexpr std::uint32_t AnHour = 3'600'000;
  struct Case {
    const char* name;
    FaultPlan faults;
    std::string args;  // "FILE" is the image, "KEEP" the file a read saves to
    int code;
    const char* progress;
    const char* result;
  };
  // Records: a read asks for chunk 1 with record 1; a write of the small
  // image sends its flash record, the end and the boot status record, then
  // asks for the first flash chunk with record 4.
  const std::vector<Case> cases = {
      {"read", FaultPlan{}.add(FaultKind::Silence, 2, AnHour), "-r 0 -f KEEP", exit_code::VerifyFailed, "#++\r\n",
       "Eeprom reading failed.\r\n\nThe boot loader stopped answering: no complete answer for 0200h - 03FFh"},
      {"verify", FaultPlan{}.add(FaultKind::Silence, 4, AnHour), "-v 1 -f FILE", exit_code::VerifyFailed, "++\r\n",
       "Flash verification failed.\r\n\nThe boot loader stopped answering: no complete answer for 0000h - 01FFh"},
      {"answer cut short", FaultPlan{}.add(FaultKind::CutAnswer, 2, 100), "-r 0 -f KEEP", exit_code::Ok, "#+###\r\n",
       "Eeprom reading successfully done."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ImageStepRig rig(c.faults);
    rig.engine.eeprom()[0x300] = 0x5A;
    const auto keep = rig.file("keep.hex");
    writeFile(keep, "old\r\n");
    writeFile(rig.file("a.hex"), ":020000005AA5FF\r\n:00000001FF\r\n");
    std::string args = c.args;
    for (const auto& [mark, path] : {std::pair{"KEEP", keep}, std::pair{"FILE", rig.file("a.hex")}}) {
      if (const auto at = args.find(mark); at != std::string::npos) args.replace(at, 4, path.string());
    }
    // A wait that never ends would show as thousands of them: stop it then.
    rig.port.onWait = [&](unsigned wait) {
      if (wait == 5000) rig.stop.raise();
    };
    const auto start = rig.clock.now();
    EXPECT_EQ(rig.run(args), c.code);
    EXPECT_TRUE(rig.console->holds(c.progress)) << rig.console->text();
    EXPECT_TRUE(rig.console->holds(c.result)) << rig.console->text();
    // At 9600 Bd a chunk's deadline is under 7.5 s; the read of 4 chunks
    // with one silent, or the verification that gives up, ends well within a minute.
    EXPECT_LT(rig.clock.now() - start, Millis(60'000));
    if (c.code == exit_code::Ok) {
      EXPECT_NE(readFile(keep).find("5A"), std::string::npos);
    } else {
      EXPECT_EQ(readFile(keep), "old\r\n");
    }
    EXPECT_TRUE(rig.scratchEmpty());
  }
}

}  // namespace
}  // namespace vestral
