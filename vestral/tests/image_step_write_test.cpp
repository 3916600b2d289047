#include <gtest/gtest.h>

#include "vestral/tests/image_step_fixture.h"

namespace vestral {
namespace {

using isp_loader::FaultKind;
using isp_loader::FaultPlan;
using testing::ImageStepRig;
using testing::randomImage;
using testing::readFile;
using testing::writeFile;

constexpr std::string_view BootStatusRecord = ":03000003060000F4";

struct WriteCase {
  const char* method;  // -m value
  FaultPlan faults;
};

// 60 KB of flash and 2 KB of EEPROM, written and verified through the
// emulator in both methods, with each of its faults somewhere in the middle.
TEST(EmulatedImageStepWrite, ProgramsAndVerifiesARandomImageDespiteLineFaults) {
  const auto image = randomImage(60 * 1024, 2048, 11);
  const std::vector<WriteCase> cases = {
      {"0", FaultPlan{}},
      {"0", FaultPlan{}.add(FaultKind::ChecksumError, 100).add(FaultKind::ChecksumError, 101)},
      {"0", FaultPlan{}.add(FaultKind::Drop, 200)},
      {"0", FaultPlan{}.add(FaultKind::Garble, 300)},
      {"0", FaultPlan{}.add(FaultKind::Silence, 400, 3000)},
      {"1", FaultPlan{}},
      {"1", FaultPlan{}.add(FaultKind::ChecksumError, 100)},
      {"1", FaultPlan{}.add(FaultKind::Drop, 200)},
      {"1", FaultPlan{}.add(FaultKind::Garble, 300)},
      {"1", FaultPlan{}.add(FaultKind::Silence, 400, 3000)},
      {"1", FaultPlan{}.add(FaultKind::GarbleEcho, 500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("-m ") + c.method + " faults: " + c.faults.toString());
    ImageStepRig rig(c.faults);
    writeFile(rig.file("image.hex"), image.hex);
    const int code = rig.run("-f " + rig.file("image.hex").string() + " -v 1 -m " + c.method);
    EXPECT_EQ(code, exit_code::Ok);
    EXPECT_TRUE(rig.engine.flash() == image.images.flash);
    EXPECT_TRUE(rig.engine.eeprom() == image.images.eeprom);
    EXPECT_EQ(rig.recordsSeen(BootStatusRecord), 1u);
    EXPECT_TRUE(rig.console->holds("Flash verification successfully done."));
    EXPECT_TRUE(rig.console->holds("Eeprom verification successfully done."));
    EXPECT_TRUE(rig.console->holds("Elapsed time : "));
    EXPECT_TRUE(rig.scratchEmpty());
    if (c.faults.faults.empty()) {
      EXPECT_TRUE(rig.console->holds("Reconnected  : 0\r\n"));
    }
  }
}

TEST(EmulatedImageStepWrite, LineByLinePadsEachRecordAndCountsItOnce) {
  // One 16-byte record (43 characters) refused once, then the end record.
  ImageStepRig rig(FaultPlan{}.add(FaultKind::ChecksumError, 1));
  writeFile(rig.file("a.hex"), ":10000000000102030405060708090A0B0C0D0E0F78\r\n:00000001FF\r\n");
  ASSERT_EQ(rig.run("-f " + rig.file("a.hex").string()), exit_code::Ok);
  const std::string record = ":10000000000102030405060708090A0B0C0D0E0F78" + std::string(14, '\0');
  EXPECT_NE(rig.port.wire().find(record + record + ":00000001FF" + std::string(14, '\0')), std::string::npos);
  EXPECT_EQ(rig.console->count("T89c51RD2 -> checksum error!\n"), 1u) << rig.console->text();
  EXPECT_TRUE(rig.console->holds("Bytes send   : 82\n"));  // 57 + 25, the repeat not counted
  EXPECT_TRUE(rig.console->holds("Boot status byte 00h successfully set."));
  EXPECT_EQ(rig.engine.flash()[0x0F], 0x0F) << rig.console->text();
}

TEST(EmulatedImageStepWrite, ByteByByteWaitsForEnterAfterARefusedRecord) {
  ImageStepRig rig(FaultPlan{}.add(FaultKind::ChecksumError, 1));
  writeFile(rig.file("a.hex"), ":0100000055AA\r\n");
  ASSERT_EQ(rig.run("-m 1 -f " + rig.file("a.hex").string()), exit_code::Ok);
  EXPECT_EQ(rig.console->count("T89c51RD2 -> checksum error!\n"), 1u);
  EXPECT_EQ(rig.console->linesRead, 1u);
  EXPECT_TRUE(rig.console->holds("Bytes send   : 24\n"));  // 13 + 11, no padding
  EXPECT_EQ(rig.engine.flash()[0], 0x55);
}

TEST(EmulatedImageStepWrite, ByteByByteAcceptsAnAnswerWhoseDotCameWithTheLastEcho) {
  // At 19200 Bd (virtual time moves in whole milliseconds) the read after the
  // last character's echo also takes the ".", and the line end comes on its
  // own. The record was accepted: no checksum error, no prompt, no repeat.
  ImageStepRig rig({}, true, 19200);
  writeFile(rig.file("a.hex"), randomImage(64, 0, 5).hex);
  // Taken for refusals, the records would go again for ever: stop instead.
  rig.console->onWrite = [&] {
    if (rig.console->count("checksum error!") > 3) rig.stop.raise();
  };
  ASSERT_EQ(rig.run("-m 1 -f " + rig.file("a.hex").string()), exit_code::Ok);
  EXPECT_FALSE(rig.console->holds("checksum error!")) << rig.console->text();
  EXPECT_EQ(rig.console->linesRead, 0u);
  EXPECT_TRUE(rig.console->holds("Reconnected  : 0\r\n"));
  EXPECT_EQ(rig.engine.records().size(), 6u);  // four records of 16 bytes, the end record, the boot status byte
}

TEST(EmulatedImageStepWrite, BadOrMissingHexFilesSendNothing) {
  struct Case {
    std::string content;  // empty: no file at all
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {"doesn't exist!"}},
      {":0100000055AB\r\n:0100010055A9\r\n:0100020055AA\r\n", {"Invalid CRC at line 1.", "Invalid CRC at line 3."}},
      {":020000040001F9\r\n", {"Extended address not supported at line 1."}},
  };
  for (const auto& c : cases) {
    ImageStepRig rig;
    if (!c.content.empty()) writeFile(rig.file("a.hex"), c.content);
    EXPECT_EQ(rig.run("-f " + rig.file("a.hex").string()), exit_code::BadHexFile);
    for (const auto& line : c.lines) EXPECT_TRUE(rig.console->holds(line)) << line;
    EXPECT_TRUE(rig.engine.records().empty());
    EXPECT_FALSE(rig.console->holds("Elapsed time"));
    EXPECT_TRUE(rig.scratchEmpty());
  }
}

TEST(EmulatedImageStepWrite, AByteThatStaysWrongIsReportedFiveTimes) {
  ImageStepRig rig;
  rig.engine.flash()[0x0203] = 0x00;  // a flash cell that cannot go back to 1s
  writeFile(rig.file("a.hex"), ":01020300F505\r\n:01000020AB34\r\n");
  EXPECT_EQ(rig.run("-v 1 -f " + rig.file("a.hex").string()), exit_code::VerifyFailed);
  EXPECT_EQ(rig.console->count("\r\nVerify error at address 0203 [W - F5] [R - 00]."), 5u);
  EXPECT_TRUE(rig.console->holds(".+\r\n\r\nFlash verification failed."));
  EXPECT_EQ(rig.console->count("+"), 5u);
  // The other memory is still verified.
  EXPECT_TRUE(rig.console->holds("Eeprom verification successfully done."));
}

TEST(EmulatedImageStepWrite, ChecksumRecordIsProgrammedAndVerified) {
  ImageStepRig rig;
  writeFile(rig.file("a.hex"), ":0400000001020304F2\r\n");
  ASSERT_EQ(rig.run("-v 1 -s 0FFF -f " + rig.file("a.hex").string()), exit_code::Ok);
  unsigned sum = 0;
  for (std::size_t i = 0; i <= 0x1000; ++i) sum += rig.engine.flash()[i];
  EXPECT_EQ(sum % 256, 0u);
  EXPECT_TRUE(rig.console->holds("Verifying flash contents address range - 0000h - 1000h, please wait."));
  EXPECT_TRUE(rig.console->holds("Flash verification successfully done."));
}

TEST(EmulatedImageStepWrite, CtrlCInEitherMethodStopsCleanly) {
  const auto image = randomImage(4096, 0, 3);
  for (const char* method : {"0", "1"}) {
    SCOPED_TRACE(std::string("-m ") + method);
    ImageStepRig rig;
    writeFile(rig.file("a.hex"), image.hex);
    rig.console->onWrite = [&] {
      if (rig.engine.records().size() >= 40) rig.stop.raise();
    };
    EXPECT_EQ(rig.run("-v 1 -f " + rig.file("a.hex").string() + " -m " + method), exit_code::Aborted);
    EXPECT_FALSE(rig.console->holds("Elapsed time"));
    EXPECT_EQ(rig.recordsSeen(BootStatusRecord), 1u);  // still sent
    // The verification that follows fails at once, chunk after chunk.
    EXPECT_TRUE(rig.console->holds("+++++\r\n\r\nFlash verification failed."));
    EXPECT_TRUE(rig.scratchEmpty());
    EXPECT_LT(rig.engine.records().size(), 60u);
  }
}

TEST(EmulatedImageStepWrite, APortErrorMidTransmissionStillRemovesTheTransferFile) {
  ImageStepRig rig(FaultPlan{}.add(FaultKind::ClosePort, 20));
  writeFile(rig.file("a.hex"), randomImage(2048, 0, 4).hex);
  EXPECT_THROW(rig.run("-f " + rig.file("a.hex").string()), PortError);
  EXPECT_TRUE(rig.scratchEmpty());
}

TEST(EmulatedImageStepWrite, AUsersOwnVestralHexIsSentAndLeftAlone) {
  ImageStepRig rig;
  const std::string text = ":0100000055AA\r\n:00000001FF\r\n";
  writeFile(rig.file("vestral.hex"), text);
  // The name is relative on purpose: the run happens in the rig's directory,
  // and the working directory comes back however the run ends.
  struct WorkingDirectory {
    explicit WorkingDirectory(const std::filesystem::path& to) { std::filesystem::current_path(to); }
    ~WorkingDirectory() { std::filesystem::current_path(before); }
    std::filesystem::path before = std::filesystem::current_path();
  };
  int code = -1;
  {
    const WorkingDirectory inRig(rig.dir.path());
    code = rig.run("-f vestral.hex");
  }
  EXPECT_EQ(code, exit_code::Ok);
  EXPECT_EQ(readFile(rig.file("vestral.hex")), text);
  EXPECT_EQ(rig.engine.flash()[0], 0x55);
  EXPECT_TRUE(rig.scratchEmpty());
  // Nothing else appeared in the working directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(rig.dir.path()), {}), 2);
}

}  // namespace
}  // namespace vestral

namespace vestral {
namespace {

TEST(EmulatedImageStepWrite, VerificationAsksForEveryChunkUpToTheTop) {
  struct Case {
    std::string hex;
    std::vector<std::string> requests;
  };
  const std::vector<Case> cases = {
      {":0101FF0055AA\r\n", {":050000040000020000F5"}},  // top 01FFh: one chunk
      {":01020000AA53\r\n", {":050000040000020000F5", ":050000040200040000F1"}},
      {":01FFFF00AA57\r\n:0107FF20AB2E\r\n", {}},  // checked below: wraps, then EEPROM
  };
  for (const auto& c : cases) {
    ImageStepRig rig;
    writeFile(rig.file("a.hex"), c.hex);
    ASSERT_EQ(rig.run("-v 1 -f " + rig.file("a.hex").string()), exit_code::Ok) << c.hex;
    std::vector<std::string> requests;
    for (const auto& r : rig.engine.records()) {
      if (r.substr(7, 2) == "04") requests.push_back(r);
    }
    if (!c.requests.empty()) {
      EXPECT_EQ(requests, c.requests) << c.hex;
    } else {
      ASSERT_EQ(requests.size(), 128u + 4u);
      EXPECT_EQ(requests[127], ":05000004FE00000000F9");  // the last flash chunk ends at 0000h
      EXPECT_EQ(requests[128], ":050000040000020003F2");
    }
  }
}

}  // namespace
}  // namespace vestral
