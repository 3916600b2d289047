// Every path of both programs, run in a directory holding a user's files:
// afterwards no file the user did not name as output was created, changed or
// removed, a named output is complete, absent or as it was (never half
// written), and $TMPDIR holds nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "reliability/scratch_dir.h"
#include "reliability/vestral_harness.h"

namespace reliability {
namespace {

enum class Tool { Vestral, Brennik };

// What the named output may be afterwards.
enum class Output {
  None,            // nothing named
  Complete,        // a whole memory dump (vestral) or the whole chip (brennik)
  AsBefore,        // the old contents, or still absent when there was none
  CompleteOrAsBefore,
};

struct FilePath {
  const char* name;
  Tool tool;
  std::vector<std::string> setup;  // emulator options (vestral) or options before the command (brennik)
  std::vector<std::string> args;
  int exitCode = 0;                // -N: ended by signal N
  const char* output = "";         // the file the user named as output, relative to the directory
  Output rule = Output::None;
  unsigned long fileSizeLimit = 0;  // RLIMIT_FSIZE in bytes, 0 = none
  int signal = 0;
  const char* when = "";
};

void PrintTo(const FilePath& path, std::ostream* os) { *os << path.name; }

constexpr std::size_t ChipSize = 131072;
const char* OldOutput = "old contents of the user's file\n";

const std::vector<FilePath> Paths = {
    // vestral
    {"VestralWrite", Tool::Vestral, {}, {"-f", "image.hex", "-v", "1"}, 0},
    {"VestralWriteOwnFileNamedLikeTransferFile", Tool::Vestral, {}, {"-f", "vestral.hex", "-e", "1"}, 0},
    {"VestralWriteTransferFileHitsFullDisk", Tool::Vestral, {}, {"-f", "image.hex"}, 1, "", Output::None, 64},
    {"VestralWriteAborted", Tool::Vestral, {"--faults", "slow@4:3"}, {"-f", "image.hex", "-v", "1"}, 130, "", Output::None, 0, SIGINT, ":1000000000"},
    {"VestralWritePortVanishes", Tool::Vestral, {"--faults", "close@5"}, {"-f", "image.hex", "-v", "1"}, 1},
    {"VestralWriteVerifyInterrupted", Tool::Vestral, {"--faults", "silence@9:1000"}, {"-f", "image.hex", "-v", "1"}, 130, "", Output::None, 0, SIGTERM, "Verifying"},
    {"VestralWriteBadHexFile", Tool::Vestral, {}, {"-f", "notes.txt"}, 5},
    {"VestralWriteMissingHexFile", Tool::Vestral, {}, {"-f", "missing.hex"}, 5},
    {"VestralEraseOnly", Tool::Vestral, {}, {"-e", "1"}, 0},
    {"VestralReadToConsole", Tool::Vestral, {}, {"-r", "0"}, 0},
    {"VestralReadToNewFile", Tool::Vestral, {}, {"-r", "0", "-f", "new.hex"}, 0, "new.hex", Output::Complete},
    {"VestralReadOverExistingFile", Tool::Vestral, {}, {"-r", "0", "-f", "out.hex"}, 0, "out.hex", Output::Complete},
    {"VestralReadFailsKeepsExisting", Tool::Vestral, {"--faults", "close@3"}, {"-r", "0", "-f", "out.hex"}, 1, "out.hex", Output::AsBefore},
    {"VestralReadAbortedKeepsExisting", Tool::Vestral, {"--faults", "drop@4"}, {"-r", "0", "-f", "out.hex"}, 130, "out.hex", Output::AsBefore, 0, SIGINT, "please wait.\r\n\n##"},
    {"VestralReadAbortedNewFileAbsent", Tool::Vestral, {"--faults", "drop@4"}, {"-r", "0", "-f", "new.hex"}, 130, "new.hex", Output::AsBefore, 0, SIGINT, "please wait.\r\n\n##"},
    {"VestralReadLockedChip", Tool::Vestral, {"--faults", "locked:EE"}, {"-r", "1", "-f", "out.hex"}, 4, "out.hex", Output::AsBefore},
    {"VestralReadIntoFullDisk", Tool::Vestral, {}, {"-r", "0", "-f", "out.hex"}, 1, "out.hex", Output::AsBefore, 2048},
    {"VestralReadIntoMissingDirectory", Tool::Vestral, {}, {"-r", "0", "-f", "nowhere/out.hex"}, 1, "nowhere/out.hex", Output::AsBefore},
    {"VestralReadIntoReadOnlyDirectory", Tool::Vestral, {}, {"-r", "0", "-f", "locked/out.hex"}, 0, "locked/out.hex", Output::CompleteOrAsBefore},
    // brennik-cli
    {"BrennikIdentify", Tool::Brennik, {}, {"identify"}, 0},
    {"BrennikReadNoSave", Tool::Brennik, {}, {"read"}, 0},
    {"BrennikReadToNewFile", Tool::Brennik, {}, {"read", "new.bin"}, 0, "new.bin", Output::Complete},
    {"BrennikReadToExistingFileRefused", Tool::Brennik, {}, {"read", "out.hex"}, 5, "out.hex", Output::AsBefore},
    {"BrennikReadToOwnImageRefused", Tool::Brennik, {}, {"read", "image.bin"}, 5, "image.bin", Output::AsBefore},
    {"BrennikReadIntoMissingDirectory", Tool::Brennik, {}, {"read", "nowhere/new.bin"}, 5, "nowhere/new.bin", Output::AsBefore},
    {"BrennikErase", Tool::Brennik, {}, {"erase"}, 0},
    {"BrennikEraseFails", Tool::Brennik, {"--emulate-faults", "seed=1 stuck@1:2"}, {"erase"}, 5},
    {"BrennikWrite", Tool::Brennik, {}, {"write", "image.bin"}, 0},
    {"BrennikWriteNoErase", Tool::Brennik, {}, {"write", "image.bin", "--no-erase"}, 0},
    {"BrennikWriteWrongSizeCancelled", Tool::Brennik, {}, {"write", "short.bin"}, 5},
    {"BrennikWriteMissingFile", Tool::Brennik, {}, {"write", "missing.bin"}, 5},
    {"BrennikWriteTransferEnds", Tool::Brennik, {"--emulate-faults", "seed=1 stall@40:0"}, {"write", "image.bin"}, 2},
    {"BrennikWriteVerifyFails", Tool::Brennik, {"--emulate-faults", "seed=1 flip@40:2"}, {"write", "image.bin"}, 5},
    {"BrennikFatalMissingTable", Tool::Brennik, {"--chips", "missing.db"}, {"identify"}, 1},
    {"BrennikFatalDamagedTable", Tool::Brennik, {"--chips", "notes.txt"}, {"identify"}, 1},
    {"BrennikBadArguments", Tool::Brennik, {}, {"write"}, 4},
};

// Paths where a program leaves a half-written output; enabled when mended.
const std::vector<FilePath> FindingPaths = {
    // A read whose transfer ends ("Завершить" / --wait-limit) leaves the blocks read so far.
    {"BrennikReadTransferEndsLeavesPartFile", Tool::Brennik, {"--emulate-faults", "seed=1 stall@12:0"}, {"read", "new.bin"}, 2, "new.bin", Output::AsBefore},
    // A read the disk cannot hold (ulimit -f) was killed by SIGXFSZ; it is a file error now (3), and no part is left.
    {"BrennikReadIntoFullDiskLeavesPartFile", Tool::Brennik, {}, {"read", "new.bin"}, 3, "new.bin", Output::AsBefore, 10000},
    // Killed mid-read by signals that cannot be handled, or are not: nothing under the name.
    {"BrennikReadQuitLeavesPartFile", Tool::Brennik, {"--emulate-rate", "65536"}, {"read", "new.bin"}, -SIGQUIT, "new.bin", Output::AsBefore, 0, SIGQUIT, "Производится чтение."},
    {"BrennikReadKilledLeavesPartFile", Tool::Brennik, {"--emulate-rate", "65536"}, {"read", "new.bin"}, -SIGKILL, "new.bin", Output::AsBefore, 0, SIGKILL, "Производится чтение."},
    // Ctrl-C mid-read leaves the part read so far.
    {"BrennikReadInterruptedLeavesPartFile", Tool::Brennik, {"--emulate-rate", "65536"}, {"read", "new.bin"}, -SIGINT, "new.bin", Output::AsBefore, 0, SIGINT, "Производится чтение."},
};

std::string ChipImage() {
  std::mt19937 random(7);
  std::string bytes(ChipSize, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A whole EEPROM dump in the normalised form: 128 records, then the end record.
bool IsCompleteDump(const std::string& text) {
  std::size_t records = 0;
  for (std::size_t at = 0; (at = text.find(':', at)) != std::string::npos; ++at) ++records;
  return records == 129 && (text.ends_with(":00000001FF\r\n") || text.ends_with(":00000001FF\n"));
}

class NoFileLost : public testing::TestWithParam<FilePath> {
 protected:
  void fillUserDirectory(const std::filesystem::path& dir) {
    WriteFile(dir / "image.hex", SmallImage);
    WriteFile(dir / "vestral.hex", SmallImage);  // named like the old transfer file
    WriteFile(dir / "out.hex", OldOutput);       // named like a read's output
    WriteFile(dir / "notes.txt", "not a HEX file\n");
    WriteFile(dir / "image.bin", image_);
    WriteFile(dir / "short.bin", image_.substr(0, 4096));
    std::filesystem::create_directory(dir / "locked");
    WriteFile(dir / "locked" / "keep.txt", "kept\n");
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  }
  const std::string image_ = ChipImage();
};

TEST_P(NoFileLost, OnlyTheNamedOutputChanges) {
  const FilePath& path = GetParam();
  VestralHarness harness(path.tool == Tool::Vestral ? path.setup : std::vector<std::string>{});
  const auto& dir = harness.dir();
  fillUserDirectory(dir);

  RunSpec spec;
  if (path.tool == Tool::Vestral) {
    spec = harness.spec(path.args);
  } else {
    spec.argv = {BRENNIK_CLI_PROGRAM, "--emulate"};
    // Without a table the emulated chip is unknown, so no image can be given for it.
    if (std::find(path.setup.begin(), path.setup.end(), "--chips") == path.setup.end())
      spec.argv.insert(spec.argv.end(), {"--emulate-image", "image.bin"});
    if (path.signal == 0) spec.argv.push_back("--emulate-instant");
    spec.argv.insert(spec.argv.end(), path.setup.begin(), path.setup.end());
    spec.argv.insert(spec.argv.end(), path.args.begin(), path.args.end());
    spec.workDir = dir;
    spec.extraEnvironment = {"TMPDIR=" + harness.tmpDir().string()};
    spec.bound = std::chrono::seconds(15);
  }
  // As a shell's ulimit leaves them, SIGXFSZ at its default: both tools
  // ignore it themselves, so the limit is a failed write.
  if (path.fileSizeLimit != 0) spec.fileSizeLimit = path.fileSizeLimit;
  spec.closeInput = path.tool == Tool::Vestral;  // Brennik never reads it; it stays open as at a terminal
  if (path.signal != 0) spec.triggers.push_back({path.when, [&path](pid_t pid) { ::kill(pid, path.signal); }});

  auto before = Snapshot(dir);
  const RunResult result = reliability::Run(spec);
  auto after = Snapshot(dir);
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
  SCOPED_TRACE("reproduce: " + (path.tool == Tool::Vestral ? harness.emulator().commandLine() + " &\n  " : std::string()) +
               "cd <scratch> && " + CommandLine(spec.argv) +
               (path.fileSizeLimit ? "   # under ulimit -f" : "") +
               (path.signal ? std::string("   # and at \"") + path.when + "\" signal " + std::to_string(path.signal) : "") +
               "\n" + result.describe());
  ASSERT_FALSE(result.overran);
  if (path.exitCode < 0) {
    EXPECT_TRUE(result.endSignal == -path.exitCode || result.exitCode == 128 - path.exitCode);
  } else {
    EXPECT_EQ(result.exitCode, path.exitCode);
  }

  const std::string output = path.output;
  std::optional<EntryState> old, now;
  if (!output.empty()) {
    if (before.contains(output)) old = before.at(output);
    if (after.contains(output)) now = after.at(output);
    before.erase(output);
    after.erase(output);
  }
  EXPECT_EQ(Differences(before, after), "");
  EXPECT_TRUE(std::filesystem::is_empty(harness.tmpDir())) << "left in $TMPDIR";

  const auto complete = [&] {
    if (!now) return false;
    return path.tool == Tool::Vestral ? IsCompleteDump(now->contents) : now->contents == image_;
  };
  const auto asBefore = [&] { return old == now; };
  switch (path.rule) {
    case Output::None: break;
    case Output::Complete: EXPECT_TRUE(complete()) << "the output is not a whole dump"; break;
    case Output::AsBefore:
      EXPECT_TRUE(asBefore()) << "the output " << (now ? "holds " + std::to_string(now->contents.size()) + " bytes" : "is gone");
      break;
    case Output::CompleteOrAsBefore: EXPECT_TRUE(complete() || asBefore()); break;
  }
}

const auto PathName = [](const testing::TestParamInfo<FilePath>& path) { return std::string(path.param.name); };
INSTANTIATE_TEST_SUITE_P(Paths, NoFileLost, testing::ValuesIn(Paths), PathName);
INSTANTIATE_TEST_SUITE_P(Findings, NoFileLost, testing::ValuesIn(FindingPaths), PathName);

}  // namespace
}  // namespace reliability
