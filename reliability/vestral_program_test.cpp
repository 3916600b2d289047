// The real vestral program on a pty against the boot-loader emulator
// program: what is checked before the port opens, ports in use, output that
// cannot be written, and saves through links.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/hidden_sibling.h"
#include "reliability/scratch_dir.h"
#include "reliability/vestral_harness.h"

namespace reliability {
namespace {

using namespace std::chrono_literals;

// A chip that is read-locked until it is erased: a read that succeeds
// afterwards shows that an erase reached it.
const std::vector<std::string> ReadLockedChip = {"--security", "EF"};
constexpr const char* ReadLockedLine = "Chip read locked (SSB set)! Erase chip to clear SSB.";

void expectChipStillReadLocked(VestralHarness& harness) {
  const RunResult read = harness.run(harness.spec({"-r", "0"}));
  EXPECT_EQ(read.exitCode, 4) << "the chip was erased\n" << read.describe();
  EXPECT_NE(read.out.find(ReadLockedLine), std::string::npos) << read.describe();
}

TEST(VestralProgram, NothingIsSentForABadFileALockLevelOutOfRangeOrAFolderThatCannotTakeTheRead) {
  VestralHarness harness(ReadLockedChip);
  WriteFile(harness.dir() / "bad.hex", ":0200000001FFFF\n:00000001FF\n");
  std::filesystem::create_directory(harness.dir() / "folder.hex");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out;
  };
  for (const Case& c : {
           Case{{"-e", "1", "-f", "missing.hex"}, 5, "File missing.hex doesn't exist!\n"},
           Case{{"-e", "1", "-v", "1", "-f", "bad.hex"}, 5, "Invalid CRC at line 1.\n"},
           Case{{"-s", "7FFF", "-f", "folder.hex"}, 5, "Vestral ERROR: Cannot read file folder.hex: it is a directory\n"},
           Case{{"-e", "1", "-l", "4", "-f", "image.hex"}, 2, "Lock level value out of range.\n"},
           Case{{"-r", "0", "-e", "1", "-f", "no-such-folder/out.hex"}, 1,
                "Vestral ERROR: Cannot create file no-such-folder/out.hex: No such file or directory\n"},
       }) {
    WriteFile(harness.dir() / "image.hex", SmallImage);
    const RunResult result = harness.run(harness.spec(c.args));
    SCOPED_TRACE(CommandLine(c.args) + "\n" + result.describe());
    EXPECT_EQ(result.exitCode, c.code);
    EXPECT_EQ(result.out, c.out);
  }
  expectChipStillReadLocked(harness);
}

TEST(VestralProgram, AHelpSwitchInsideAFileNameIsPartOfTheName) {
  VestralHarness harness({});
  std::filesystem::create_directory(harness.dir() / "proj-hw");
  WriteFile(harness.dir() / "proj-hw" / "my-hex.hex", SmallImage);
  const RunResult result = harness.run(harness.spec({"-f", "proj-hw/my-hex.hex", "-v", "1"}));
  SCOPED_TRACE(result.describe());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("Eeprom verification successfully done."), std::string::npos);
  EXPECT_EQ(harness.eepromHead(), "A1B2C3D4");
}

TEST(VestralProgram, EraseAndLockWithoutAFileSucceed) {
  VestralHarness harness(ReadLockedChip);
  const RunResult result = harness.run(harness.spec({"-e", "1", "-l", "2"}));
  SCOPED_TRACE(result.describe());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.lastLines(3).find("Full chip erase done.\nChip successfully locked - level 2.\nPress enter"),
            std::string::npos);
  EXPECT_EQ(harness.eepromHead(), "FFFFFFFF");  // erased, and only write-locked now
}

TEST(VestralProgram, TwoRunsOnTwoPortsAtOnceBothSucceed) {
  VestralHarness first({}), second({});
  WriteFile(first.dir() / "image.hex", SmallImage);
  WriteFile(second.dir() / "image.hex", SmallImage);
  RunResult one, two;
  std::thread other([&] { two = second.run(second.spec({"-f", "image.hex", "-v", "1"})); });
  one = first.run(first.spec({"-f", "image.hex", "-v", "1"}));
  other.join();
  EXPECT_EQ(one.exitCode, 0) << one.describe();
  EXPECT_EQ(two.exitCode, 0) << two.describe();
  EXPECT_EQ(first.eepromHead(), "A1B2C3D4");
  EXPECT_EQ(second.eepromHead(), "A1B2C3D4");
}

TEST(VestralProgram, ASecondRunOnAPortInUseIsRefusedAtOnceAndStaysRefusedAcrossResynchronisation) {
  // The loader never echoes: the first run keeps starting the line afresh.
  VestralHarness harness({"--faults", "no-echo:100000"});
  std::vector<RunResult> refused;
  RunSpec spec = harness.spec({"-e", "1"});
  spec.triggers.push_back({"Synchronization with", [&](pid_t pid) {
                             for (int attempt = 0; attempt < 3; ++attempt) {
                               refused.push_back(harness.run(harness.spec({"-e", "1"})));
                               std::this_thread::sleep_for(600ms);  // past a silent attempt's resynchronisation
                             }
                             ::kill(pid, SIGINT);
                           }});
  const RunResult first = harness.run(spec);
  EXPECT_EQ(first.exitCode, 130) << first.describe();
  ASSERT_EQ(refused.size(), 3u);
  for (const RunResult& result : refused) {
    EXPECT_EQ(result.exitCode, 1) << result.describe();
    EXPECT_EQ(result.out, "Vestral ERROR: Cannot open serial port " + harness.emulator().port() +
                              ": it is in use by another program\n");
    EXPECT_EQ(result.err, "vestral: close the program that holds it (another vestral, a terminal program such as "
                          "minicom or screen, ModemManager) and run vestral again; fuser -v " +
                              harness.emulator().port() + " names it\n");
    EXPECT_LT(result.elapsed, 2s);
  }
}

TEST(VestralProgram, OutputThatCannotBeWrittenIsAFailureOnceTheChipIsLeftInOrder) {
  VestralHarness harness({});
  WriteFile(harness.dir() / "image.hex", SmallImage);
  // A full disk, and a pipe whose reader has gone (SIGPIPE is no death).
  const std::string vestral = harness.spec({}).argv[0];
  for (const std::string redirect : {"exec \"$0\" \"$@\" > /dev/full", "\"$0\" \"$@\" | head -c 10 > /dev/null; exit ${PIPESTATUS[0]}"}) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-r", "0"}, {"-f", "image.hex", "-v", "1"}}) {
      RunSpec spec = harness.spec(args);
      spec.argv.erase(spec.argv.begin());
      spec.argv.insert(spec.argv.begin(), {"/bin/bash", "-c", redirect, vestral});
      const RunResult result = harness.run(spec);
      SCOPED_TRACE(CommandLine(spec.argv) + "\n" + result.describe());
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_NE(result.err.find("Vestral ERROR: Cannot write to the standard output: "), std::string::npos);
    }
  }
  EXPECT_EQ(harness.eepromHead(), "A1B2C3D4");  // the write went through all the same
}

TEST(VestralProgram, ASaveOverAnExistingFileGoesThroughItsLinks) {
  VestralHarness harness({});
  WriteFile(harness.dir() / "image.hex", SmallImage);
  ASSERT_EQ(harness.run(harness.spec({"-f", "image.hex"})).exitCode, 0);
  WriteFile(harness.dir() / "real.hex", "old\n");
  std::filesystem::permissions(harness.dir() / "real.hex", std::filesystem::perms(0640));
  std::filesystem::create_symlink("real.hex", harness.dir() / "link.hex");
  std::filesystem::create_hard_link(harness.dir() / "real.hex", harness.dir() / "hard.hex");
  const RunResult result = harness.run(harness.spec({"-r", "0", "-f", "link.hex"}));
  ASSERT_EQ(result.exitCode, 0) << result.describe();
  EXPECT_TRUE(std::filesystem::is_symlink(harness.dir() / "link.hex"));
  const std::string saved = ReadFile(harness.dir() / "real.hex");
  EXPECT_EQ(saved.substr(0, 17), ":10000020A1B2C3D4");
  EXPECT_EQ(std::filesystem::status(harness.dir() / "real.hex").permissions(), std::filesystem::perms(0640));
  // The hard link is split: the other name keeps the old text, and the run says so.
  EXPECT_EQ(ReadFile(harness.dir() / "hard.hex"), "old\n");
  EXPECT_NE(result.err.find("Vestral: link.hex is a new file now; its 1 other hard link still holds the old contents"),
            std::string::npos)
      << result.describe();
}

// What killed runs left (a hidden sibling of a read's file, a transfer file
// in $TMPDIR) goes with the next run's save in that folder; a name that only
// looks like ours stays.
TEST(VestralProgram, TheNextSaveRemovesWhatAKilledRunLeftAndNothingElse) {
  VestralHarness harness({});
  WriteFile(harness.dir() / "image.hex", SmallImage);
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string writer = chiptools::thisHiddenSiblingMachine() + "-" + std::to_string(gone);
  const auto readLeftover = harness.dir() / (".out.hex.chiptools-" + writer + "-00000000deadbeef.part");
  const auto transferLeftover = harness.tmpDir() / (".vestral-transfer.hex.chiptools-" + writer + "-00000000deadbeef.part");
  const auto lookAlike = harness.dir() / (".out.hex.chiptools-" + writer + "-deadbeef.part");
  for (const auto& path : {readLeftover, transferLeftover, lookAlike}) WriteFile(path, ":10000000");
  ASSERT_EQ(harness.run(harness.spec({"-f", "image.hex"})).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(transferLeftover));
  ASSERT_EQ(harness.run(harness.spec({"-r", "0", "-f", "out.hex"})).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(readLeftover));
  EXPECT_TRUE(std::filesystem::exists(lookAlike));
}

// A save over a file with two names on a file system with room for one copy
// of the read and not two: each name holds its old text or the complete new
// one, never a text cut off mid-line. The small tmpfs is mounted in a mount
// namespace of the run's own (unshare), so it needs no root and goes with it;
// the names are copied out before it does.
TEST(VestralProgram, ASaveOverAHardLinkedFileOnAFullFileSystemLeavesEachNameWhole) {
  if (std::system("/usr/bin/unshare -rm true > /dev/null 2>&1") != 0) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
  VestralHarness harness({"--unpaced"});
  // The flash read's text: 184333 bytes, 46 pages.
  ASSERT_EQ(harness.run(harness.spec({"-r", "1", "-f", "whole.hex"})).exitCode, 0);
  const std::string whole = ReadFile(harness.dir() / "whole.hex");
  ASSERT_GT(whole.size(), 180000u);
  struct Case {
    const char* size;  // of the tmpfs, which holds the old file (one page) too
    int exitCode;
    bool saved;        // the given name holds the new text
  };
  for (const Case& c : {Case{"280k", 0, true}, Case{"120k", 1, false}}) {
    SCOPED_TRACE(std::string("tmpfs of ") + c.size);
    std::filesystem::remove_all(harness.dir() / "small");
    std::filesystem::create_directory(harness.dir() / "small");
    RunSpec spec = harness.spec({"-r", "1", "-f", "real.hex"});
    const std::string script = std::string("mount -t tmpfs -o size=") + c.size +
                               " tmpfs small && cd small && printf 'old\\n' > real.hex && ln real.hex hard.hex || exit 99\n"
                               "\"$@\"; code=$?\n"
                               "cp real.hex ../after-real.hex; cp hard.hex ../after-hard.hex; exit $code";
    spec.argv.insert(spec.argv.begin(), {"/usr/bin/unshare", "-rm", "/bin/bash", "-c", script, "bash"});
    const RunResult result = harness.run(spec);
    SCOPED_TRACE(CommandLine(spec.argv) + "\n" + result.describe());
    EXPECT_EQ(result.exitCode, c.exitCode);
    const std::string real = ReadFile(harness.dir() / "after-real.hex");
    const std::string hard = ReadFile(harness.dir() / "after-hard.hex");
    EXPECT_TRUE(real == (c.saved ? whole : "old\n")) << "real.hex holds " << real.size() << " bytes";
    EXPECT_TRUE(hard == "old\n") << "hard.hex holds " << hard.size() << " bytes";
    if (!c.saved) {
      EXPECT_NE(result.out.find("Vestral ERROR: Cannot write file real.hex: No space left on device"), std::string::npos);
      EXPECT_EQ(result.err, "vestral: nothing was saved: free space on that disk, or read again into a file elsewhere\n");
    }
  }
}

// The boot loader programs one 128-byte flash page per record: records of
// 43 or 20 bytes must be cut where a page ends, or the bytes past it land
// at the page's start.
TEST(VestralProgram, RecordSizesThatDoNotDivideAFlashPageProgramTheImageTrue) {
  VestralHarness harness({});
  WriteFile(harness.dir() / "pages.hex", PagesImage());
  for (const std::string size : {"43", "20"}) {
    const RunResult result = harness.run(harness.spec({"-f", "pages.hex", "-i", size, "-v", "1"}));
    SCOPED_TRACE("-i " + size + "\n" + result.describe());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("Flash verification successfully done."), std::string::npos);
    EXPECT_EQ(result.out.find("Verify error"), std::string::npos);
  }
}

// A boot loader that goes silent in the middle of a read-back: the read and
// the verification end by their deadlines with exit code 6 and a line that
// says why; a read saves nothing.
TEST(VestralProgram, ALoaderSilentMidReadBackEndsTheRunWithItsFailure) {
  struct Case {
    const char* faults;
    std::vector<std::string> args;
    const char* result;
  };
  // -r 0: record 1 the security byte, 2-5 the EEPROM chunks. -f pages.hex
  // -v 1: 1 the erase that -v brings, 2-3 the security byte, 4-19 flash
  // records, 20 end, 21 boot status, 22 the flash chunk of the verification.
  for (const Case& c : {
           Case{"silence@3:60000", {"-r", "0", "-f", "out.hex"}, "Eeprom reading failed."},
           Case{"silence@22:60000", {"-f", "pages.hex", "-v", "1"}, "Flash verification failed."},
       }) {
    VestralHarness harness({"--faults", c.faults, "--erase-ms", "0"});
    WriteFile(harness.dir() / "pages.hex", PagesImage());
    WriteFile(harness.dir() / "out.hex", "old contents\n");
    const RunResult result = harness.run(harness.spec(c.args));
    SCOPED_TRACE(harness.reproduction(harness.spec(c.args)) + result.describe());
    ASSERT_FALSE(result.overran);
    EXPECT_EQ(result.exitCode, 6);
    EXPECT_NE(result.lastLines(3).find(std::string(c.result) + "\nThe boot loader stopped answering: no complete answer for "),
              std::string::npos);
    EXPECT_EQ(ReadFile(harness.dir() / "out.hex"), "old contents\n");
    EXPECT_TRUE(std::filesystem::is_empty(harness.tmpDir()));
  }
}

}  // namespace
}  // namespace reliability
