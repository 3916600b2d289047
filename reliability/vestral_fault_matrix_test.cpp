// The real vestral against the boot-loader emulator program, one seeded fault
// per row: the exit code, the last lines, the chip as read back, the transfer
// file gone from $TMPDIR, and an end within the bound. vestral runs as from a
// terminal: default signal dispositions, standard input open (Enter typed
// ahead, unless the row types nothing).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "reliability/scratch_dir.h"
#include "reliability/vestral_harness.h"

namespace reliability {
namespace {

// CloseInput ends stdin at `when`; InterruptThenCloseInput sends SIGINT at
// `when` and ends stdin at the closing prompt. The User... kinds send SIGINT a
// moment after a prompt appears, as a user at the keyboard would.
enum class Act { None, Interrupt, Terminate, HangUp, Quit, Kill, KillEmulator, CloseInput, InterruptThenCloseInput, UserInterrupt, UserInterruptThenCloseInput };

struct VestralRow {
  const char* name;
  std::vector<std::string> emulator;  // emulator options (fault plan included)
  std::vector<std::string> args;      // vestral options after -c and -b; "IMAGE" is the small image, "PAGES" two flash pages
  Act act = Act::None;                // done once `when` shows up in the output
  const char* when = "";
  int exitCode = 0;
  const char* lastLines = "";  // expected within the last three lines printed
  const char* eeprom = "";     // EEPROM head read back afterwards; "" = port gone, not read
  bool keepInput = false;      // type nothing (the program may wait for Enter)
  const char* printed = "";    // expected anywhere in the output
  int endSignal = 0;           // the signal that ended it (exitCode is then -1)
  const char* absent = "";     // a file that must not exist afterwards
  unsigned long fileSizeLimit = 0;  // ulimit -f in bytes (SIGXFSZ at its default), 0 = none
};

void PrintTo(const VestralRow& row, std::ostream* os) { *os << row.name; }

const char* Done = "Press enter to continue ...";
const char* Aborted = "Program aborted by user!\nPress enter to continue ...";
// SIGTERM and SIGHUP end the run without the closing prompt.
const char* Ended = "Program aborted by user!";

// Record numbers of the write run with -e 1 -v 1: 1 erase, 2-3 security byte,
// 4-5 flash data, 6 EEPROM data, 7 end, 8 boot status, 9-10 verify displays.
// In a read with -r 0: 1 security byte, 2-5 the four display requests.
const std::vector<VestralRow> Rows = {
    {"Clean", {}, {"-f", "IMAGE", "-e", "1", "-v", "1"}, Act::None, "", 0, "Eeprom verification successfully done.\nPress enter", "A1B2C3D4"},
    {"SyncEchoMissingAtFirst", {"--faults", "no-echo:5"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 0, Done, "A1B2C3D4"},
    {"SyncEchoGarbled", {"--faults", "bad-echo@4 bad-echo@9"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 0, Done, "A1B2C3D4"},
    {"RecordAnswerGarbled", {"--faults", "seed=3 garble@4 garble@6"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 0, "verification successfully done.\nPress", "A1B2C3D4"},
    {"RecordEchoGarbled", {"--faults", "seed=2 garble-echo@4"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 0, "verification successfully done.\nPress", "A1B2C3D4"},
    {"RecordEchoGarbledByteByByte", {"--faults", "seed=2 garble-echo@5"}, {"-f", "IMAGE", "-v", "1", "-m", "1"}, Act::None, "", 0, "verification successfully done.\nPress", "A1B2C3D4"},
    {"RecordNotAnswered", {"--faults", "drop@5"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 0, "verification successfully done.\nPress", "A1B2C3D4"},
    {"RecordChecksumAnswer", {"--faults", "checksum@4 checksum@6"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 0, "verification successfully done.\nPress", "A1B2C3D4"},
    {"RecordChecksumAnswerByteByByte", {"--faults", "checksum@6"}, {"-f", "IMAGE", "-v", "1", "-m", "1"}, Act::None, "", 0, "verification successfully done.\nPress", "A1B2C3D4"},
    {"SilenceAfterRecord", {"--faults", "silence@5:1200"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 0, "verification successfully done.\nPress", "A1B2C3D4"},
    // Paced at the line rate, every answer reaches the host in many small reads.
    {"SlowCharactersSplitAnswers", {"--faults", "slow@4:1"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 0, "verification successfully done.\nPress", "A1B2C3D4"},
    {"SecurityAnswerRefused", {"--faults", "checksum@3"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 1, "Vestral ERROR: the boot loader's answer to the security byte request holds no security byte", "FFFFFFFF"},
    {"WriteLockedChip", {"--faults", "locked:FE"}, {"-f", "IMAGE"}, Act::None, "", 4, Done, ""},
    {"ReadLockedChip", {"--faults", "locked:EF"}, {"-r", "0"}, Act::None, "", 4, "Chip read locked (SSB set)! Erase chip to clear SSB.\nPress enter", ""},
    {"PortVanishesMidTransfer", {"--faults", "close@5"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 1, "Vestral ERROR:", ""},
    {"PortVanishesMidRead", {"--faults", "close@3"}, {"-r", "0", "-f", "out.hex"}, Act::None, "", 1, "Vestral ERROR:", ""},
    {"EmulatorKilledDuringSync", {"--faults", "no-echo:10000"}, {"-f", "IMAGE", "-v", "1"}, Act::KillEmulator, "Synchronization with", 1, "Vestral ERROR:", ""},
    {"EmulatorKilledMidTransfer", {"--faults", "slow@4:3"}, {"-f", "IMAGE", "-v", "1"}, Act::KillEmulator, ":1000000000", 1, "Vestral ERROR:", ""},
    // No display answer: Ctrl-C while the read waits for it.
    {"DisplayNotAnsweredUntilCtrlC", {"--faults", "drop@3"}, {"-r", "0", "-f", "out.hex"}, Act::Interrupt, "please wait.\r\n\n#", 130, Aborted, ""},
    {"DisplaySilenceUntilCtrlC", {"--faults", "silence@3:60000"}, {"-r", "0", "-f", "out.hex"}, Act::Interrupt, "please wait.\r\n\n#", 130, Aborted, ""},
    {"InterruptDuringSync", {"--faults", "no-echo:10000"}, {"-f", "IMAGE", "-v", "1"}, Act::Interrupt, "Synchronization with", 130, Aborted, ""},
    // Slow echoes hold the signal inside the first record. The chip is not read
    // back: the slowness lasts, and a whole EEPROM read would take too long.
    {"InterruptDuringTransfer", {"--faults", "slow@4:3"}, {"-f", "IMAGE", "-v", "1"}, Act::Interrupt, ":1000000000", 130, Aborted, ""},
    // Nothing typed and standard input open: SIGTERM and SIGHUP still end it, without the prompt.
    {"TerminateDuringTransfer", {"--faults", "slow@4:3"}, {"-f", "IMAGE", "-v", "1"}, Act::Terminate, ":1000000000", 130, Ended, "", true},
    {"HangUpDuringTransfer", {"--faults", "slow@4:3"}, {"-f", "IMAGE", "-v", "1"}, Act::HangUp, ":1000000000", 130, Ended, "", true},
    {"TerminateDuringSync", {"--faults", "no-echo:10000"}, {"-f", "IMAGE"}, Act::Terminate, "Synchronization with", 130, Ended, "", true},
    {"InterruptDuringVerify", {"--faults", "silence@9:1500"}, {"-f", "IMAGE", "-v", "1"}, Act::Interrupt, "Verifying flash", 130, Aborted, "A1B2C3D4"},
    {"InterruptDuringRead", {"--faults", "slow@2:3"}, {"-r", "0", "-f", "out.hex"}, Act::Interrupt, "Reading eeprom", 130, Aborted, ""},
    // Killed mid-read: the old file stays as it was, a new name never appears.
    {"QuitDuringRead", {"--faults", "slow@2:3"}, {"-r", "0", "-f", "out.hex"}, Act::Quit, "Reading eeprom", -1, "Reading eeprom", "", false, "", SIGQUIT},
    {"KillDuringRead", {"--faults", "slow@2:3"}, {"-r", "0", "-f", "out.hex"}, Act::Kill, "Reading eeprom", -1, "Reading eeprom", "", false, "", SIGKILL},
    {"KillDuringReadToANewFile", {"--faults", "slow@2:3"}, {"-r", "0", "-f", "new.hex"}, Act::Kill, "Reading eeprom", -1, "Reading eeprom", "", false, "", SIGKILL, "new.hex"},
    // Waiting for Enter: Ctrl-C ends the PSEN prompt; the end of the input ends the closing one.
    {"InterruptAtPsenPrompt", {}, {"-f", "IMAGE", "-p", "1"}, Act::UserInterruptThenCloseInput, "press enter to continue.", 130, Aborted, "FFFFFFFF", true},
    {"InterruptAtClosingPrompt", {}, {"-e", "1", "-f", "IMAGE"}, Act::UserInterrupt, "Press enter", 130, "Press enter to continue ...", "", true},
    {"InputClosedAtClosingPrompt", {}, {"-r", "0", "-f", "out.hex"}, Act::CloseInput, "Press enter", 0, "Press enter to continue ...", "", true},
    // Once findings: the lock refusal read in step, Ctrl-C in the erase wait, Ctrl-C right at the PSEN prompt.
    {"LockLevelRefused", {"--faults", "refuse-lock"}, {"-f", "IMAGE", "-l", "2"}, Act::None, "", 4, "Chip already locked.\nPress enter", "A1B2C3D4"},
    {"InterruptDuringErase", {"--erase-ms", "60000"}, {"-f", "IMAGE", "-v", "1"}, Act::Interrupt, "Erasing chip", 130, Aborted, ""},
    {"InterruptRightAtPsenPrompt", {}, {"-f", "IMAGE", "-p", "1"}, Act::InterruptThenCloseInput, "press enter to continue.", 130, Aborted, "", true},
    // Unpaced, answers are complete before vestral waits for them.
    {"AnswersBeforeTheWait", {"--unpaced"}, {"-f", "IMAGE", "-e", "1", "-v", "1", "-l", "2"}, Act::None, "", 0, "Chip successfully locked - level 2.\nPress enter", ""},
    {"AnswersBeforeTheWaitByteByByte", {"--unpaced"}, {"-f", "IMAGE", "-v", "1", "-m", "1"}, Act::None, "", 0, "verification successfully done.\nPress", "A1B2C3D4"},
    // A record answer cut short ("." without its line end): sent again after a reconnection.
    {"RecordAnswerCutShort", {"--faults", "cut@4:1"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 0, "verification successfully done.\nPress", "A1B2C3D4"},
    // A display answer that stops mid-line: Ctrl-C while the read waits for the rest.
    {"DisplayCutShortUntilCtrlC", {"--faults", "cut@3:100"}, {"-r", "0", "-f", "out.hex"}, Act::Interrupt, "please wait.\r\n\n#", 130, Aborted, ""},
    // NUL bytes inside record and display answers are dropped by the port.
    {"NulBytesInAnswers", {"--faults", "seed=5 nul@4 nul@6 nul@9 nul@10"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 0, "verification successfully done.\nPress", "A1B2C3D4"},
    // A flipped bit on the line fails one chunk attempt; the next one reads true.
    {"BitFlipInVerifyAnswer", {"--faults", "seed=9 flip@9"}, {"-f", "IMAGE", "-e", "1", "-v", "1"}, Act::None, "", 0, "Eeprom verification successfully done.\nPress", "A1B2C3D4", false, "Verify error at address 0005"},
    // A flash byte that keeps a clear bit through the erase: verification fails, and says where.
    // Command answers that never come: the step is not taken as done (exit 7).
    // Records of -f IMAGE -l 2: 1-2 security byte, 3-4 flash, 5 EEPROM, 6 end, 7 boot status, 8 lock.
    {"LockAnswerDropped", {"--faults", "drop@8"}, {"-f", "IMAGE", "-l", "2"}, Act::None, "", 7, Done, "A1B2C3D4"},
    {"BootStatusAnswerDropped", {"--faults", "drop@7"}, {"-f", "IMAGE"}, Act::None, "", 7, Done, "A1B2C3D4"},
    {"EraseAnswerDropped", {"--faults", "drop@1"}, {"-f", "IMAGE", "-e", "1"}, Act::None, "", 7, Done, "A1B2C3D4"},
    // A file over the size limit (ulimit -f 2): a file error, not a death by SIGXFSZ; the old file kept.
    {"FileSizeLimitInRead", {}, {"-r", "0", "-f", "out.hex"}, Act::None, "", 1, "Vestral ERROR: Cannot write file out.hex: File too large", "", false, "", 0, "", 2048},
    {"ByteWillNotErase", {"--faults", "stuck:0001:00"}, {"-f", "IMAGE", "-e", "1", "-v", "1"}, Act::None, "", 6, "Press enter", "A1B2C3D4", false, "Verify error at address 0001 [W - 01] [R - 00]."},
    // A loader that goes silent mid-read-back: the read or the verification ends by the chunk's deadline.
    {"DisplaySilenceEndsTheRead", {"--faults", "silence@3:60000"}, {"-r", "0", "-f", "out.hex"}, Act::None, "", 6, "Eeprom reading failed.\nThe boot loader stopped answering: no complete answer for 0200h - 03FFh", ""},
    {"DisplaySilenceEndsTheVerification", {"--faults", "silence@9:60000", "--erase-ms", "0"}, {"-f", "IMAGE", "-v", "1"}, Act::None, "", 6, "Eeprom verification failed.\nThe boot loader stopped answering: no complete answer for 0000h - 01FFh", "", false, "Flash verification failed."},
    // Records of 43 bytes cut where each 128-byte flash page ends: the chip holds the image.
    {"RecordsCutAtFlashPages", {}, {"-f", "PAGES", "-i", "43", "-v", "1"}, Act::None, "", 0, "Flash verification successfully done.\nPress enter", ""},
};


class VestralFaultMatrix : public testing::TestWithParam<VestralRow> {};

TEST_P(VestralFaultMatrix, EndsAsPromised) {
  const VestralRow& row = GetParam();
  VestralHarness harness(row.emulator);
  WriteFile(harness.dir() / "image.hex", SmallImage);
  WriteFile(harness.dir() / "pages.hex", PagesImage());
  WriteFile(harness.dir() / "out.hex", "old contents\n");
  std::vector<std::string> args = row.args;
  for (auto& arg : args) {
    if (arg == "IMAGE") arg = "image.hex";
    if (arg == "PAGES") arg = "pages.hex";
  }
  RunSpec spec = harness.spec(args);
  if (row.keepInput) spec.input.clear();
  if (row.fileSizeLimit != 0) spec.fileSizeLimit = row.fileSizeLimit;
  const auto sendSignal = [](int signal) { return [signal](pid_t pid) { ::kill(pid, signal); }; };
  const auto userInterrupt = [](pid_t pid) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(pid, SIGINT);
  };
  switch (row.act) {
    case Act::None: break;
    case Act::Interrupt: spec.triggers.push_back({row.when, sendSignal(SIGINT)}); break;
    case Act::Terminate: spec.triggers.push_back({row.when, sendSignal(SIGTERM)}); break;
    case Act::HangUp: spec.triggers.push_back({row.when, sendSignal(SIGHUP)}); break;
    case Act::Quit: spec.triggers.push_back({row.when, sendSignal(SIGQUIT)}); break;
    case Act::Kill: spec.triggers.push_back({row.when, sendSignal(SIGKILL)}); break;
    case Act::KillEmulator: spec.triggers.push_back({row.when, [&](pid_t) { harness.emulator().kill(); }}); break;
    case Act::CloseInput: spec.triggers.push_back({row.when, nullptr, true}); break;
    case Act::InterruptThenCloseInput:
      spec.triggers.push_back({row.when, sendSignal(SIGINT)});
      spec.triggers.push_back({"Press enter", nullptr, true});
      break;
    case Act::UserInterrupt: spec.triggers.push_back({row.when, userInterrupt}); break;
    case Act::UserInterruptThenCloseInput:
      spec.triggers.push_back({row.when, userInterrupt});
      spec.triggers.push_back({"Press enter", nullptr, true});
      break;
  }
  const RunResult result = harness.run(spec);
  SCOPED_TRACE(harness.reproduction(spec) + (row.act != Act::None ? std::string("  then at \"") + row.when + "\" " +
                                                                        (row.act == Act::KillEmulator ? "kill the emulator" : row.act == Act::CloseInput ? "close stdin" : "send the signal") + "\n"
                                                                  : std::string()));
  SCOPED_TRACE(result.describe());

  ASSERT_FALSE(result.overran);
  EXPECT_EQ(result.exitCode, row.exitCode);
  EXPECT_EQ(result.endSignal, row.endSignal);
  if (*row.absent != '\0') {
    EXPECT_FALSE(std::filesystem::exists(harness.dir() / row.absent)) << row.absent << " appeared";
  }
  // Nothing but the user's files (a hidden half-written file would show).
  for (const auto& entry : std::filesystem::directory_iterator(harness.dir())) {
    const std::string name = entry.path().filename().string();
    if (name == ".tmp" || name.starts_with("core")) continue;
    EXPECT_TRUE(name == "image.hex" || name == "pages.hex" || name == "out.hex") << "left behind: " << name;
  }
  if (row.endSignal == 0 && std::string_view(row.lastLines) == Ended) {
    EXPECT_EQ(result.out.find("Press enter"), std::string::npos) << "the closing prompt was shown";
  }
  EXPECT_NE(result.lastLines(3).find(row.lastLines), std::string::npos) << "expected at the end: " << row.lastLines;
  EXPECT_TRUE(std::filesystem::is_empty(harness.tmpDir())) << "the transfer file was left in $TMPDIR";
  // A read that did not finish leaves the old file as it was.
  if (row.exitCode != 0) {
    EXPECT_EQ(ReadFile(harness.dir() / "out.hex"), "old contents\n");
  }
  EXPECT_NE(result.out.find(row.printed), std::string::npos) << "expected in the output: " << row.printed;
  if (*row.eeprom != '\0') {
    EXPECT_EQ(harness.eepromHead(), row.eeprom);
  }
}

const auto RowName = [](const testing::TestParamInfo<VestralRow>& row) { return std::string(row.param.name); };
INSTANTIATE_TEST_SUITE_P(Rows, VestralFaultMatrix, testing::ValuesIn(Rows), RowName);

}  // namespace
}  // namespace reliability
