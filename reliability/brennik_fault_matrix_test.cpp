// The real brennik-cli against its programmer emulator, one seeded fault per
// row: the exit code, what it printed last, the saved file or the user's
// file afterwards, and an end within the bound. Simulated time where real
// time is not the point; paced transfers where a signal must land mid-way.
#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <string>
#include <vector>

#include "reliability/child_process.h"
#include "reliability/scratch_dir.h"
#include "testsupport/temp_dir.h"

namespace reliability {
namespace {

constexpr std::size_t ChipSize = 131072;  // the emulated Am29F010

enum class Saved { NotNamed, IsImage, Absent, IsImageOrAbsent };

struct BrennikRow {
  const char* name;
  const char* faults;                // "" = none
  std::vector<std::string> options;  // before the command
  std::vector<std::string> command;  // "IMAGE" = the user's image file, "OUT" = a new file to save to
  int exitCode = 0;                  // -N: ended by signal N (after the signal was sent)
  const char* says = "";             // somewhere in stdout or stderr
  const char* lastLine = "";         // the last line of stdout; "" = not checked
  Saved saved = Saved::NotNamed;
  int signal = 0;        // sent when `when` shows up in the output (0 with a `when`: stdout is closed then)
  const char* when = "";
  unsigned long fileSizeLimit = 0;  // ulimit -f in bytes, 0 = none
};

void PrintTo(const BrennikRow& row, std::ostream* os) { *os << row.name; }

const char* ReadEnd = "--- Окончание чтения чипа.";
const char* WriteEnd = "--- Окончание записи чипа.";
const char* EraseEnd = "--- Окончание стирания чипа.";
const char* ReadShort = "Из USB не считано :";
const char* Stopped = "Операция остановлена пользователем.";

// Transfers in a read: 1-2 identify, 3-4 the read command, 5-36 the 32 data blocks, 37 status.
// Data blocks to the host in a write: 1-32 the erase check, 33-64 the verification.
const std::vector<BrennikRow> Rows = {
    {"CleanRead", "", {}, {"read", "OUT"}, 0, "Содержимое сохранено в файле", ReadEnd, Saved::IsImage},
    {"CleanWrite", "", {}, {"write", "IMAGE"}, 0, "Чип записан без ошибок.", WriteEnd},
    {"IdentifyRefused", "seed=1 refuse@1", {}, {"identify"}, 5, "", "--- Окончание определения чипа."},
    {"ReadCommandRefused", "seed=1 refuse@2", {}, {"read"}, 5, "Команду _BurstRead не принято", ReadEnd},
    {"ReadStatusFailed", "seed=1 status@1", {}, {"read"}, 5, "Операция чтения не успешна!", ReadEnd},
    {"EraseStatusFailed", "seed=1 status@1", {}, {"write", "IMAGE"}, 5, "Error Erase", WriteEnd},
    {"WriteEraseRefused", "seed=1 refuse@2", {}, {"write", "IMAGE"}, 5, "", WriteEnd},
    {"DataStallsThenMoves", "seed=1 stall@5:60000", {"--wait-limit", "20"}, {"read", "OUT"}, 0, "Подождать.", ReadEnd, Saved::IsImage},
    {"DataStallsForever", "seed=1 stall@5:0", {}, {"read"}, 2, "Завершить."},
    {"DataStallsForeverNoWaiting", "seed=1 stall@5:0", {"--wait-limit", "0"}, {"read"}, 2, "Завершить."},
    {"DataStallsForeverLongWaiting", "seed=1 stall@20:0", {"--wait-limit", "5"}, {"read"}, 2, "Завершить."},
    {"DataStopsShort", "seed=1 short@5:10", {}, {"read"}, 2, ReadShort},
    {"DataBreaks", "seed=1 break@7:100", {}, {"read"}, 2, ReadShort},
    {"CommandStalls", "seed=1 stall@3:0", {"--wait-limit", "3"}, {"write", "IMAGE"}, 2, "Ошибка посылки команды программатору! Завершить."},
    // Transfers in a write without erase: 1-2 identify, 3-4 the write command, 5-36 the 32 data blocks.
    {"WriteDataStalls", "seed=1 stall@7:0", {}, {"write", "IMAGE", "--no-erase"}, 2, "  Записано 8192 байт из 131072."},
    {"StatusStalls", "seed=1 stall@37:0", {}, {"read"}, 2, "Завершить."},
    {"BitsFlippedInVerify", "seed=1 flip@33:3", {}, {"write", "IMAGE"}, 5, "Чип имеет: 3 ошибок(у/и)", WriteEnd},
    {"BytesWillNotErase", "seed=1 stuck@1:3", {}, {"erase"}, 5, "Чип имеет: 3 не стертых байт(а)", EraseEnd},
    {"BytesWillNotEraseBeforeWrite", "seed=5 stuck@1:1", {}, {"write", "IMAGE"}, 5, "не стертых байт", WriteEnd},
    {"WrongSizeFileCancelled", "", {}, {"write", "SHORT"}, 5, "Операция записи отменена пользователем!", WriteEnd},
    {"ExistingFileNotOverwritten", "", {}, {"read", "IMAGE"}, 5, "Такой файл существует", ReadEnd},
    // Paced transfers: the signal lands mid-way, the operation stops and unwinds, the run ends with 128 + signal.
    {"InterruptMidRead", "", {"--emulate-rate", "65536"}, {"read"}, 128 + SIGINT, Stopped, ReadEnd, Saved::NotNamed, SIGINT, "Производится чтение."},
    {"TerminateMidRead", "", {"--emulate-rate", "65536"}, {"read"}, 128 + SIGTERM, Stopped, ReadEnd, Saved::NotNamed, SIGTERM, "Производится чтение."},
    {"InterruptMidWrite", "", {"--emulate-rate", "65536"}, {"write", "IMAGE"}, 128 + SIGINT, Stopped, WriteEnd, Saved::NotNamed, SIGINT, "Чип записывается подождите..."},
    // A write cut short says how far it got; stopped, it first finishes the programmer's data phase
    // (blocks of FFh) so that the programmer is ready for the next command.
    {"InterruptMidWriteData", "", {"--emulate-rate", "65536"}, {"write", "IMAGE", "--no-erase"}, 128 + SIGINT, "байт из 131072.\n  Операция остановлена пользователем.", WriteEnd, Saved::NotNamed, SIGINT, "Чип записывается подождите..."},
    {"HangUpMidErase", "", {"--emulate-rate", "65536"}, {"erase"}, 128 + SIGHUP, Stopped, EraseEnd, Saved::NotNamed, SIGHUP, "Производится стирание"},
    {"TerminateMidVerify", "", {"--emulate-rate", "65536"}, {"write", "IMAGE"}, 128 + SIGTERM, Stopped, WriteEnd, Saved::NotNamed, SIGTERM, "Проверяется правильность записи."},
    // Output gone: `read OUT | head -n 2`. The first line that fails stops the read and ends the
    // run with code 1. It logs nothing in its data phase, so depending on when the pipe closes the
    // read stops before it starts or its file is already complete and named.
    {"OutputClosedMidRead", "", {"--emulate-rate", "65536"}, {"read", "OUT"}, 1, "", "", Saved::IsImageOrAbsent, 0, "+++ Начало чтения чипа."},
    // Signals that end the program where it stands: nothing under the user's name.
    {"QuitMidRead", "", {"--emulate-rate", "65536"}, {"read", "OUT"}, -SIGQUIT, "", "", Saved::Absent, SIGQUIT, "Производится чтение."},
    {"KillMidRead", "", {"--emulate-rate", "65536"}, {"read", "OUT"}, -SIGKILL, "", "", Saved::Absent, SIGKILL, "Производится чтение."},
};

// Rows that showed a fault of the program, now mended: a read that did not
// complete left the file it was saving to behind, empty or holding only the
// blocks read so far. Now it is absent.
const std::vector<BrennikRow> FindingRows = {
    {"ReadCommandRefusedLeavesEmptyFile", "seed=1 refuse@2", {}, {"read", "OUT"}, 5, "Команду _BurstRead не принято", ReadEnd, Saved::Absent},
    {"StalledReadLeavesPartFile", "seed=1 stall@9:0", {}, {"read", "OUT"}, 2, "Завершить.", "", Saved::Absent},
    {"InterruptedReadLeavesPartFile", "", {"--emulate-rate", "65536"}, {"read", "OUT"}, 128 + SIGINT, Stopped, ReadEnd, Saved::Absent, SIGINT, "Производится чтение."},
    // A file over the size limit (ulimit -f 40) killed the read by SIGXFSZ mid-transfer, with no
    // log line; it is a file error now: its line, exit 3, nothing under the name.
    {"FileSizeLimitMidRead", "", {}, {"read", "OUT"}, 3, "Ошибка при записи выходного файла", "", Saved::Absent, 0, "", 40 * 1024},
    {"FileSizeLimitNamedAsTheCause", "", {}, {"read", "OUT"}, 3, ": файл слишком велик; ничего не сохранено: ограничение размера файла (ulimit -f)", "", Saved::Absent, 0, "", 40 * 1024},
};

std::string Image() {
  std::mt19937 random(1995);
  std::string bytes(ChipSize, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

class BrennikFaultMatrix : public testing::TestWithParam<BrennikRow> {};

TEST_P(BrennikFaultMatrix, EndsAsPromised) {
  const BrennikRow& row = GetParam();
  testsupport::TempDir scratch;
  std::filesystem::create_directory(scratch / ".tmp");
  const std::string image = Image();
  WriteFile(scratch / "image.bin", image);
  WriteFile(scratch / "short.bin", image.substr(0, 1000));

  RunSpec spec;
  spec.argv = {BRENNIK_CLI_PROGRAM, "--emulate", "--emulate-image", "image.bin"};
  if (row.signal == 0 && *row.when == '\0') spec.argv.push_back("--emulate-instant");
  if (*row.faults != '\0') spec.argv.insert(spec.argv.end(), {"--emulate-faults", row.faults});
  spec.argv.insert(spec.argv.end(), row.options.begin(), row.options.end());
  for (const auto& arg : row.command)
    spec.argv.push_back(arg == "IMAGE" ? "image.bin" : arg == "OUT" ? "out.bin" : arg == "SHORT" ? "short.bin" : arg);
  spec.workDir = scratch.path();
  spec.extraEnvironment = {"TMPDIR=" + (scratch / ".tmp").string()};
  spec.bound = std::chrono::seconds(10);
  // Default signal dispositions and standard input left open, as at a terminal.
  spec.closeInput = false;
  if (row.fileSizeLimit != 0) spec.fileSizeLimit = row.fileSizeLimit;
  if (row.signal != 0) spec.triggers.push_back({row.when, [&row](pid_t pid) { ::kill(pid, row.signal); }});
  if (row.signal == 0 && *row.when != '\0') spec.triggers.push_back({row.when, {}, false, true});
  const auto before = Snapshot(scratch.path());
  const RunResult result = reliability::Run(spec);
  SCOPED_TRACE("reproduce: cd <scratch with image.bin> && " + CommandLine(spec.argv) +
               (row.signal ? std::string("   # and at \"") + row.when + "\" send signal " + std::to_string(row.signal) : "") +
               (row.signal == 0 && *row.when ? std::string(" | head   # closed at \"") + row.when + "\"" : "") +
               (row.fileSizeLimit ? "   # under ulimit -f " + std::to_string(row.fileSizeLimit / 1024) : "") + "\n" +
               result.describe());

  ASSERT_FALSE(result.overran);
  if (row.exitCode < 0) {
    EXPECT_TRUE(result.endSignal == -row.exitCode || result.exitCode == 128 - row.exitCode);
  } else {
    EXPECT_EQ(result.exitCode, row.exitCode);
  }
  EXPECT_NE((result.out + result.err).find(row.says), std::string::npos) << "expected: " << row.says;
  if (*row.lastLine != '\0') {
    EXPECT_EQ(result.lastLines(1), row.lastLine);
  }

  // Nothing but the named output may change.
  auto after = Snapshot(scratch.path());
  const bool savedExists = after.erase("out.bin") == 1;
  EXPECT_EQ(Differences(before, after), "");
  switch (row.saved) {
    case Saved::NotNamed: EXPECT_FALSE(savedExists); break;
    case Saved::IsImage: EXPECT_TRUE(ReadFile(scratch / "out.bin") == image) << "the saved file is not the chip"; break;
    case Saved::Absent:
      EXPECT_FALSE(savedExists) << "left behind with " << ReadFile(scratch / "out.bin").size() << " bytes";
      break;
    case Saved::IsImageOrAbsent:
      EXPECT_TRUE(!savedExists || ReadFile(scratch / "out.bin") == image) << "a partial file is left behind";
      break;
  }
}

const auto RowName = [](const testing::TestParamInfo<BrennikRow>& row) { return std::string(row.param.name); };
INSTANTIATE_TEST_SUITE_P(Rows, BrennikFaultMatrix, testing::ValuesIn(Rows), RowName);
INSTANTIATE_TEST_SUITE_P(Findings, BrennikFaultMatrix, testing::ValuesIn(FindingRows), RowName);

}  // namespace
}  // namespace reliability
