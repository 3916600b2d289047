// The programs as a user installs them: a staged install (cmake --install
// into a prefix), copied away from the build tree and run from an empty
// folder, each on its real transport.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "testsupport/cyrillic.h"
#include "installed/elf_strings.h"
#include "installed/program_for_user.h"
#include "installed/program_set.h"
#include "installed/usb_programmer_on_bus.h"
#include "installed/x_display.h"
#include "reliability/child_process.h"
#include "reliability/loader_emulator_process.h"
#include "reliability/scratch_dir.h"

namespace installed {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstalledPrograms : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    programs_ = ProgramSet::Staged(why);
    if (!programs_) GTEST_SKIP() << why;
  }

  // PROGRAM ARGS in the empty working folder; HOME and XDG_DATA_HOME hold nothing.
  reliability::RunSpec spec(const std::string& program, const std::vector<std::string>& args) const {
    reliability::RunSpec spec;
    spec.argv = {programs_->program(program).string()};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.workDir = work_.path();
    spec.extraEnvironment = {"HOME=" + work_.path().string(), "XDG_DATA_HOME=" + (work_ / ".data").string()};
    spec.bound = 30s;
    return spec;
  }

  std::optional<ProgramSet> programs_;
  testsupport::TempDir work_;
};

TEST_F(InstalledPrograms, NoProgramLeansOnTheBuildTree) {
  for (const auto& entry : fs::directory_iterator(programs_->prefix() / "bin")) {
    EXPECT_FALSE(LoadedSectionsHold(entry.path(), CHIPTOOLS_BUILD_DIR "/")) << entry.path() << " names the build tree";
  }
}

TEST_F(InstalledPrograms, EmulatedIdentifyFindsTheInstalledSampleTable) {
  const auto r = reliability::Run(spec("brennik-cli", {"--emulate", "identify"}));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.out, "\n+++ Начало определения чипа.\n  Am29F010. Объем: 131072 байт(а).\n--- Окончание определения чипа.\n");
  EXPECT_EQ(r.err, "brennik-cli: таблица чипов " + (programs_->prefix() / "share/brennik/chips.db").string() +
                       " (образец из установки)\nbrennik-cli: эмулятор программатора: в панели Am29F010 (код 0120, 128 КБ)\n");
  EXPECT_TRUE(fs::is_empty(work_.path())) << "nothing is written where it runs";
}

// A write, then its verify in a second run on the chip kept between them; a
// missing image stops before the programmer, a dirty chip before programming.
TEST_F(InstalledPrograms, AKeptEmulatedChipIsWrittenThenVerifiedInTwoRuns) {
  std::string bytes(131072, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
  std::ofstream(work_ / "image.bin", std::ios::binary) << bytes;
  const std::vector<std::string> keep = {"--emulate", "--emulate-image", "chip.img", "--emulate-persist"};
  const auto cli = [&](std::vector<std::string> args) {
    args.insert(args.begin(), keep.begin(), keep.end());
    return reliability::Run(spec("brennik-cli", args));
  };
  auto r = cli({"write", "nosuch.bin"});
  EXPECT_EQ(r.exitCode, 5) << r.describe();
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "brennik-cli: файла «nosuch.bin» нет; программатор не тронут\n");
  r = cli({"write", "--check-blank", "--no-erase", "image.bin"});
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  r = cli({"verify", "image.bin"});
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_NE(r.out.find("  Чип совпадает с файлом.\n"), std::string::npos) << r.out;
  r = cli({"write", "--check-blank", "--no-erase", "image.bin"});
  EXPECT_EQ(r.exitCode, 5) << r.describe();
  EXPECT_NE(r.out.find("  Чип не чист: по адресу 00000h байт 01h, а не FFh. Запись не начата.\n"), std::string::npos)
      << r.out;
}

// brennik-cli PROGRAM ARGS with `variables` as the whole environment (beside
// PATH, HOME and XDG_DATA_HOME): the caller's locale never reaches it.
reliability::RunSpec cleanSpec(const ProgramSet& programs, const fs::path& work, const std::vector<std::string>& variables,
                               const std::vector<std::string>& args) {
  reliability::RunSpec spec;
  spec.argv = {"/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "HOME=" + work.string(),
               "XDG_DATA_HOME=" + (work / ".data").string()};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name)) spec.argv.push_back(std::string(name) + "=" + value);
  spec.argv.insert(spec.argv.end(), variables.begin(), variables.end());
  spec.argv.push_back(programs.program("brennik-cli").string());
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.workDir = work;
  spec.bound = 30s;
  return spec;
}

using testsupport::holdsCyrillic;

TEST_F(InstalledPrograms, BrennikCliSpeaksEnglishFromItsInstalledCatalogue) {
  const fs::path catalogue = programs_->prefix() / "share/locale/en/LC_MESSAGES/brennik.mo";
  ASSERT_TRUE(fs::is_regular_file(catalogue)) << catalogue;
  const std::vector<std::string> identify = {"--emulate", "--emulate-instant", "identify"};
  const std::vector<std::string> stalled = {"--emulate", "--emulate-instant", "--emulate-faults", "seed=1 stall@2:0",
                                            "--wait-limit", "1", "identify"};
  for (const char* english : {"LC_ALL=en_US.UTF-8", "LANGUAGE=en"}) {
    SCOPED_TRACE(english);
    const std::vector<std::string> variables = {english, "LANG=C.UTF-8"};
    auto r = reliability::Run(cleanSpec(*programs_, work_.path(), variables, identify));
    ASSERT_EQ(r.exitCode, 0) << r.describe();
    EXPECT_EQ(r.out.rfind("\n+++ Identifying the chip.\n", 0), 0u) << r.out;
    EXPECT_FALSE(holdsCyrillic(r.out + r.err)) << r.describe();
    r = reliability::Run(cleanSpec(*programs_, work_.path(), variables, stalled));
    EXPECT_EQ(r.exitCode, 2) << r.describe();
    EXPECT_NE(r.err.find("\nCritical error: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" Wait.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" Quit.\n"), std::string::npos) << r.err;
    EXPECT_FALSE(holdsCyrillic(r.out + r.err)) << r.describe();
  }
  // The English came from the installed catalogue: without it, the same run is Russian.
  fs::remove(catalogue);
  const auto r = reliability::Run(cleanSpec(*programs_, work_.path(), {"LC_ALL=en_US.UTF-8"}, identify));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.out, "\n+++ Начало определения чипа.\n  Am29F010. Объем: 131072 байт(а).\n--- Окончание определения чипа.\n");
  EXPECT_TRUE(fs::is_empty(work_.path())) << "nothing is written where it runs";
}

TEST_F(InstalledPrograms, AChipAddedToTheInstalledSampleGoesToTheUsersOwnTable) {
  const fs::path sample = programs_->prefix() / "share/brennik/chips.db";
  const auto bytes = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  };
  const std::string before = bytes(sample);
  auto r = reliability::Run(spec("brennik-cli", {"chips", "add", "12AB", "Мой чип", "64K", "0", "2", "255"}));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  const fs::path mine = work_ / ".data" / "brennik" / "chips.db";
  EXPECT_EQ(r.out, "12AB\tМой чип\t64K — 8 KB\t0\t2\t255\n");
  EXPECT_EQ(r.err, "brennik-cli: таблица чипов " + sample.string() + " (образец из установки)\nbrennik-cli: установленный образец " +
                       sample.string() + " никогда не меняется: изменение сделано в вашей собственной таблице " +
                       mine.string() + ", созданной сейчас как его копия\n");
  EXPECT_EQ(bytes(sample), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(sample.parent_path()), fs::directory_iterator{}), 1)
      << "nothing is left beside the sample";
  EXPECT_EQ(bytes(mine.string() + ".bak"), before);

  // The next run reads the user's table.
  r = reliability::Run(spec("brennik-cli", {"chips", "list", "12ab"}));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.out, "12AB\tМой чип\t64K — 8 KB\t0\t2\t255\n");
  EXPECT_EQ(r.err, "brennik-cli: таблица чипов " + mine.string() + " (папка данных пользователя)\n");
}

TEST_F(InstalledPrograms, TheWindowOpensTheUsbProgrammerAndEndsOnSigterm) {
  UsbProgrammerOnBus bus(std::vector<std::uint8_t>(UsbProgrammerOnBus::ChipSize, 0xFF));
  ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev's preload library (ctest sets LD_PRELOAD)";
  XDisplay display;
  auto window = spec("brennik", {});
  window.extraEnvironment.push_back("DISPLAY=" + display.name());
  window.extraEnvironment.push_back("QT_QPA_PLATFORM=xcb");
  // The caption is the main window's: a start-up failure shows a box instead.
  const std::string caption = "Brennik для Linux";
  bool shown = false;
  window.triggers.push_back({"", [&](pid_t pid) {
                               shown = display.awaitWindow(caption);
                               ::kill(pid, SIGTERM);
                             }});
  const auto r = reliability::Run(window);
  EXPECT_TRUE(shown) << "no window titled \"" << caption << "\" on the display:\n" << display.windowTree();
  EXPECT_GT(bus.device.claimRequests(), 0) << "the programmer was never opened";
  EXPECT_EQ(r.exitCode, 143) << r.describe();
}

// The boot-loader emulator program of the install on a pseudo-terminal, and
// the installed vestral against it.
class InstalledVestral : public InstalledPrograms {
 protected:
  void SetUp() override {
    InstalledPrograms::SetUp();
    if (IsSkipped()) return;
    emulator_ = std::make_unique<reliability::LoaderEmulatorProcess>(
        programs_->program("isp-loader-emulator").string(), std::vector<std::string>{"--rate", "115200", "--erase-ms", "0"},
        emulatorLog_.path() / "emulator.log");
  }

  // The emulator is ended and its log read: a transfer outside the protocol
  // fails the test (a test that provokes one on purpose clears the flag).
  void TearDown() override {
    if (!emulator_) return;
    emulator_->kill();
    const std::string log = reliability::ReadFile(emulatorLog_.path() / "emulator.log");
    if (!violationsExpected_) {
      EXPECT_EQ(log.find("protocol violation"), std::string::npos) << log;
    }
  }

  reliability::RunResult vestral(const std::vector<std::string>& args) const {
    std::vector<std::string> all{"-c", emulator_->port(), "-b", "115200"};
    all.insert(all.end(), args.begin(), args.end());
    return reliability::Run(spec("vestral", all));
  }

  // The flash as a user reads it back: the HEX file of a read (-r 1).
  std::string flashReadBack() const {
    fs::remove(work_ / "flash.hex");
    const auto r = vestral({"-r", "1", "-f", "flash.hex"});
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    return reliability::ReadFile(work_ / "flash.hex");
  }

  // SmallImage's first flash record, as a read gives it back.
  static constexpr const char* FirstRecord = ":10000000000102030405060708090A0B0C0D0E0F78";
  static constexpr const char* Verified = "Flash verification successfully done.";

  testsupport::TempDir emulatorLog_;
  std::unique_ptr<reliability::LoaderEmulatorProcess> emulator_;
  bool violationsExpected_ = false;
};

// Two flash records (0000h-001Fh) and one EEPROM record.
constexpr const char* SmallImage =
    ":10000000000102030405060708090A0B0C0D0E0F78\n"
    ":10001000101112131415161718191A1B1C1D1E1F68\n"
    ":04000020A1B2C3D4F2\n"
    ":00000001FF\n";

TEST_F(InstalledVestral, WritesAndVerifiesAnImage) {
  reliability::WriteFile(work_ / "image.hex", SmallImage);
  const auto r = vestral({"-f", "image.hex", "-v", "1"});
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_NE(r.out.find(Verified), std::string::npos) << r.out;
  EXPECT_NE(flashReadBack().find(FirstRecord), std::string::npos);
}

TEST_F(InstalledVestral, AFileNameHoldingDashHIsProgrammed) {
  reliability::WriteFile(work_ / "my-hex.hex", SmallImage);
  const auto r = vestral({"-f", "my-hex.hex", "-v", "1"});
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_NE(r.out.find(Verified), std::string::npos) << r.out;
}

// A file that is missing or bad ends the run before anything reaches the
// chip: erase asked for or not, the chip keeps what it holds.
TEST_F(InstalledVestral, ABadFileLeavesTheChipAlone) {
  reliability::WriteFile(work_ / "image.hex", SmallImage);
  ASSERT_EQ(vestral({"-f", "image.hex"}).exitCode, 0);
  reliability::WriteFile(work_ / "bad.hex", ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\nnot a record\n:00000001FF\n");
  const std::vector<std::vector<std::string>> runs{
      {"-e", "1", "-f", "missing.hex"},
      {"-e", "1", "-f", "bad.hex"},
      {"-e", "1", "-v", "1", "-f", "bad.hex"},
      {"-s", "FFF0", "-f", "missing.hex"},
  };
  for (const auto& args : runs) {
    const auto r = vestral(args);
    EXPECT_EQ(r.exitCode, 5) << reliability::CommandLine(args) << "\n" << r.describe();
  }
  EXPECT_NE(flashReadBack().find(FirstRecord), std::string::npos) << "the chip was erased or written";
}

// The emulator names a host's break of the protocol when it stops, and
// fails: the check every test here makes of its emulator. (On purpose.)
TEST_F(InstalledVestral, TheEmulatorNamesABreakOfTheProtocol) {
  violationsExpected_ = true;
  const int line = ::open(emulator_->port().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(line, 0);
  ASSERT_EQ(::write(line, "A", 1), 1);
  // its echo says the emulator has taken it
  pollfd echo{line, POLLIN, 0};
  EXPECT_EQ(::poll(&echo, 1, 5000), 1);
  ::close(line);
  emulator_->kill();
  EXPECT_NE(reliability::ReadFile(emulatorLog_.path() / "emulator.log")
                .find("isp-loader-emulator: protocol violation: byte 41h ('A') outside a record\n"),
            std::string::npos);
}

// A record's echo and answer reach the program in two reads, split where
// it least expects (before the answer, behind it, inside its line end):
// the refused record is taken as refused and goes once more, no answer is
// taken for missed, in both modes.
TEST_F(InstalledVestral, AnAnswerSplitBetweenReadsIsReadWhole) {
  reliability::WriteFile(work_ / "image.hex", ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n");
  constexpr std::size_t RecordLength = 43;  // the data record, the third the loader receives
  for (const char* method : {"0", "1"}) {
    for (std::size_t at = RecordLength; at <= RecordLength + 2; ++at) {
      SCOPED_TRACE(std::string("-m ") + method + ", split after " + std::to_string(at));
      testsupport::TempDir log;
      reliability::LoaderEmulatorProcess split(
          programs_->program("isp-loader-emulator").string(),
          {"--rate", "115200", "--erase-ms", "0", "--split-at", std::to_string(at), "--faults", "checksum@3"},
          log.path() / "emulator.log");
      const auto r = reliability::Run(spec("vestral", {"-c", split.port(), "-b", "115200", "-m", method, "-f", "image.hex"}));
      EXPECT_EQ(r.exitCode, 0) << r.describe();
      EXPECT_NE(r.out.find("T89c51RD2 -> checksum error!"), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Missed RD2 answer"), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("Reconnected  : 0"), std::string::npos) << r.out;
      // read back through the same split answers
      const auto read = reliability::Run(spec("vestral", {"-c", split.port(), "-b", "115200", "-r", "1", "-f", "back.hex"}));
      EXPECT_EQ(read.exitCode, 0) << read.describe();
      EXPECT_NE(reliability::ReadFile(work_ / "back.hex").find(FirstRecord), std::string::npos);
      fs::remove(work_ / "back.hex");
      split.kill();
      EXPECT_EQ(reliability::ReadFile(log.path() / "emulator.log").find("protocol violation"), std::string::npos);
    }
  }
}

// A signal the shell set to be ignored stays ignored (nohup vestral ...):
// SIGHUP while the program waits at the PSEN prompt then changes nothing,
// and Enter (here the end of input) lets the write go on; not ignored, it
// ends the run as asked.
TEST_F(InstalledVestral, AnIgnoredHangupStaysIgnored) {
  reliability::WriteFile(work_ / "image.hex", SmallImage);
  for (const bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "SIGHUP ignored at start" : "SIGHUP as it comes");
    auto run = spec("vestral", {"-c", emulator_->port(), "-b", "115200", "-p", "1", "-f", "image.hex", "-v", "1"});
    if (ignored) run.ignoredSignals = {SIGHUP};
    run.closeInput = false;
    run.triggers.push_back({"press enter to continue.", [](pid_t pid) { ::kill(pid, SIGHUP); }, true});
    const auto r = reliability::Run(run);
    EXPECT_EQ(r.exitCode, ignored ? 0 : 130) << r.describe();
    EXPECT_EQ(r.out.find(Verified) != std::string::npos, ignored) << r.out;
  }
}

// Stdout as it reads without the one figure that differs from run to run.
std::string withoutElapsedTime(const std::string& out) {
  return std::regex_replace(out, std::regex("Elapsed time : [0-9.]+ sec"), "Elapsed time : ? sec");
}

// A typo refuses the run before the port opens: the reason and the option
// meant on standard error, nothing on standard output, exit 2, and the chip
// and the files keep what they hold. What the run can do as asked is only
// said (a rate it does not know), and the run goes on.
TEST_F(InstalledVestral, ATypoRefusesTheRunBeforeThePortOpens) {
  reliability::WriteFile(work_ / "good.hex", SmallImage);
  ASSERT_EQ(vestral({"-f", "good.hex"}).exitCode, 0);
  const std::string Saved = ":10000000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF00\n:00000001FF\n";
  reliability::WriteFile(work_ / "saved.hex", Saved);
  const std::string NothingDone = "vestral: nothing was done; vestral -h lists the parameters\n";
  struct Case {
    std::vector<std::string> typed;
    std::string reason;
  };
  const std::vector<Case> cases{
      {{"-R", "1", "-f", "saved.hex"}, "unknown parameter '-R 1': did you mean -r 1?"},
      {{"-f", "saved.hex", "-V", "1"}, "unknown parameter '-V 1': did you mean -v 1?"},
      {{"-f", "saved.hex", "-v", "yes"}, "-v takes 0 or 1, not 'yes': did you mean -v 1?"},
      {{"-F", "saved.hex"}, "unknown parameter '-F saved.hex': did you mean -f saved.hex?"},
      {{"-f", "saved.hex", "-r"}, "'-r' has no value: did you mean -r 1?"},
  };
  for (const Case& c : cases) {
    const auto r = vestral(c.typed);
    EXPECT_EQ(r.exitCode, 2) << r.describe();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vestral: " + c.reason + "\n" + NothingDone);
  }
  // the port's value left out: the next option stands where it belongs
  const auto noPort = reliability::Run(spec("vestral", {"-c", "-f", "saved.hex"}));
  EXPECT_EQ(noPort.exitCode, 2) << noPort.describe();
  EXPECT_EQ(noPort.err, "vestral: -c has no value: '-f' is the next option: did you mean -c PORT -f saved.hex?\n" + NothingDone);
  const auto upper = reliability::Run(spec("vestral", {"-C", emulator_->port(), "-l", "5"}));
  EXPECT_EQ(upper.exitCode, 2) << upper.describe();
  EXPECT_EQ(upper.out, "");
  EXPECT_EQ(upper.err, "vestral: unknown parameter '-C " + emulator_->port() + "': did you mean -c " + emulator_->port() +
                           "?\n" + NothingDone);
  EXPECT_EQ(reliability::ReadFile(work_ / "saved.hex"), Saved);
  EXPECT_NE(flashReadBack().find(FirstRecord), std::string::npos) << "the chip was written";

  // A rate the port does not know: the run goes at 9600, as the port line says.
  const auto rate = reliability::Run(spec("vestral", {"-c", emulator_->port(), "-b", "12345", "-e", "1"}));
  EXPECT_EQ(rate.err, "vestral: 12345 Bd is not a standard rate; using 9600\n");
  EXPECT_NE(rate.out.find("Serial port parameters: " + emulator_->port() + ":9600,N,8,1"), std::string::npos) << rate.out;
  // A write with no file says so beside the loader's own line.
  const auto noFile = vestral({});
  EXPECT_EQ(noFile.exitCode, 5);
  EXPECT_EQ(noFile.out, "File  doesn't exist!\n");
  EXPECT_EQ(noFile.err,
            "vestral: no file was given: -f FILE names the Intel HEX file to write (vestral -h lists the parameters)\n");
}

TEST_F(InstalledPrograms, VestralHelpAndVersionEndWithoutInput) {
  auto help = spec("vestral", {"--help"});
  help.closeInput = false;  // nobody ever presses Enter
  const auto r = reliability::Run(help);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_FALSE(r.overran);
  EXPECT_TRUE(r.out.starts_with("Vestral 0.2.3 ")) << r.out;
  EXPECT_TRUE(r.out.ends_with("-q 22 -i 32\n\n")) << r.out;
  EXPECT_EQ(r.out.find("Press enter"), std::string::npos);
  // beside the screen, the port names on Linux and the emulator
  EXPECT_EQ(r.err,
            "vestral: on Linux, -c takes a device path: /dev/ttyS0 for a built-in port (COM1 stands for it), "
            "/dev/ttyUSB0 or /dev/ttyACM0 for a USB serial adapter\n"
            "vestral: with no hardware, isp-loader-emulator plays the boot loader on a pseudo-terminal and names it: "
            "vestral -c /dev/pts/N ... (man isp-loader-emulator)\n");

  const auto version = reliability::Run(spec("vestral", {"--version"}));
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("vestral ") + CHIPTOOLS_VERSION + " (chiptools); help banner: Vestral 0.2.3\n");
}

// A mistyped option of the window is said on standard error with the one
// meant; no window opens and the exit code is the usage error's.
TEST_F(InstalledPrograms, TheWindowNamesTheOptionAMistypedOneMeant) {
  auto typo = spec("brennik", {"--emulat", "--emulate-instant"});
  typo.extraEnvironment.push_back("QT_QPA_PLATFORM=offscreen");
  const auto r = reliability::Run(typo);
  EXPECT_EQ(r.exitCode, 4) << r.describe();
  // (Qt may have a word of its own first, such as no XDG_RUNTIME_DIR.)
  EXPECT_NE(r.err.find("brennik: unknown argument: --emulat: did you mean --emulate?\nUsage: brennik "),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
}

// On a terminal, standard error shows how far each long step has come;
// standard output stays byte for byte what it is without it, and standard
// error on a pipe stays empty.
TEST_F(InstalledVestral, AProgressLineOnATerminalLeavesTheOutputAlone) {
  reliability::WriteFile(work_ / "image.hex", SmallImage);
  auto shown = spec("vestral", {"-c", emulator_->port(), "-b", "115200", "-f", "image.hex", "-v", "1"});
  shown.errorOnTerminal = true;
  const auto onTerminal = reliability::Run(shown);
  const auto onPipe = vestral({"-f", "image.hex", "-v", "1"});
  EXPECT_EQ(onTerminal.exitCode, 0) << onTerminal.describe();
  EXPECT_EQ(onPipe.exitCode, 0) << onPipe.describe();
  EXPECT_EQ(onPipe.err, "");
  EXPECT_EQ(withoutElapsedTime(onTerminal.out), withoutElapsedTime(onPipe.out));
  // Each step's line shows as it begins and is taken away at its end.
  for (const std::string line : {"\rSending: 0/4 records, 0.0/0.2 KB, -- KB/s, -- left\x1b[K",
                                 "\rVerifying flash: 0/1 blocks, 0.0/0.5 KB, -- KB/s, -- left\x1b[K",
                                 "\rVerifying eeprom: 0/1 blocks, 0.0/0.5 KB, -- KB/s, -- left\x1b[K"})
    EXPECT_NE(onTerminal.err.find(line), std::string::npos) << testing::PrintToString(onTerminal.err);
  EXPECT_TRUE(onTerminal.err.ends_with("\r\x1b[K")) << testing::PrintToString(onTerminal.err);
}

// The screen a terminal (80 columns, line feeds starting a new line) shows
// for these bytes: carriage return, line feed, erase to the line's end,
// cursor save and restore; other escape sequences take no room.
std::vector<std::string> rendered(const std::string& bytes) {
  std::vector<std::string> screen(1);
  std::size_t row = 0, column = 0, savedRow = 0, savedColumn = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1b' && i + 1 < bytes.size()) {
      const char kind = bytes[++i];
      if (kind == '7') {
        savedRow = row;
        savedColumn = column;
      } else if (kind == '8') {
        row = savedRow;
        column = savedColumn;
      } else if (kind == '[') {
        std::size_t end = i + 1;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
        if (end < bytes.size() && bytes[end] == 'K' && screen[row].size() > column) screen[row].resize(column);
        i = end;
      }
      continue;
    }
    if (c == '\r') column = 0;
    if (c == '\n') {
      column = 0;
      if (++row == screen.size()) screen.emplace_back();
    }
    if (static_cast<unsigned char>(c) < 0x20) continue;
    if (column == 80) {
      column = 0;
      if (++row == screen.size()) screen.emplace_back();
    }
    if (screen[row].size() <= column) screen[row].resize(column + 1, ' ');
    screen[row][column++] = c;
  }
  return screen;
}

// Byte by byte with standard output and error on one terminal: every
// record's echo stays on the screen whole, and the progress line is drawn a
// few times a second, not after every echoed character.
TEST_F(InstalledVestral, TheProgressLineNeverCoversAnEchoAndIsDrawnAFewTimesASecond) {
  std::string image;
  std::vector<std::string> records;
  for (unsigned address = 0; address < 0x800; address += 16) {
    char record[64];
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    std::string data;
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned byte = (address + i * 7) & 0xFF;
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", byte);
      data += digits;
      sum += byte;
    }
    std::snprintf(record, sizeof record, ":10%04X00%s%02X", address, data.c_str(), (0x100 - (sum & 0xFF)) & 0xFF);
    records.emplace_back(record);
    image += std::string(record) + "\n";
  }
  reliability::WriteFile(work_ / "image.hex", image + ":00000001FF\n");
  // Each answer's line feed comes apart from its "." and CR, as on a USB
  // adapter: the cursor then waits at the start of the echo's line.
  testsupport::TempDir log;
  reliability::LoaderEmulatorProcess split(programs_->program("isp-loader-emulator").string(),
                                           {"--rate", "115200", "--erase-ms", "0", "--split-at", "45"},
                                           log.path() / "emulator.log");
  auto shown = spec("vestral", {"-c", split.port(), "-b", "115200", "-m", "1", "-f", "image.hex"});
  shown.errorOnTerminal = true;
  shown.outputOnTerminal = true;
  const auto r = reliability::Run(shown);
  EXPECT_EQ(r.exitCode, 0) << r.describe();
  const std::vector<std::string> screen = rendered(r.err);
  for (const std::string& record : records) {
    const bool whole = std::any_of(screen.begin(), screen.end(),
                                   [&](const std::string& line) { return line.starts_with(record + "."); });
    EXPECT_TRUE(whole) << "the echo of " << record << " is not on the screen whole";
  }
  std::size_t draws = 0;
  for (std::size_t at = r.err.find("Sending: "); at != std::string::npos; at = r.err.find("Sending: ", at + 1)) ++draws;
  const double seconds = static_cast<double>(r.elapsed.count()) / 1000.0;
  EXPECT_GE(draws, 1u);
  EXPECT_LE(static_cast<double>(draws), 8 * seconds + 8) << draws << " draws in " << seconds << " s";
}

// A port that is there but not ours: the error line as always, and beside
// it the group to join. Run as a user outside the node's group.
TEST_F(InstalledVestral, APortWeMayNotOpenNamesItsGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run vestral as another user (the hint is then not shown)";
  const passwd* nobody = ::getpwnam("nobody");
  const group* tty = ::getgrnam("tty");
  if (nobody == nullptr || tty == nullptr) GTEST_SKIP() << "no user nobody or no group tty on this system";
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  char node[64] = {};
  ASSERT_EQ(::ptsname_r(master, node, sizeof node), 0);
  ASSERT_EQ(::chown(node, 0, tty->gr_gid), 0);
  ASSERT_EQ(::chmod(node, 0660), 0);
  // The user gets a copy it can run, from a folder it can enter, wherever
  // the build lives.
  std::string why;
  const auto copy = ProgramForUser::Make(programs_->program("vestral"), nobody->pw_uid, nobody->pw_gid, why);
  if (!copy) {
    ::close(master);
    GTEST_SKIP() << why;
  }
  auto run = spec("vestral", {"-c", node, "-e", "1"});
  run.argv[0] = copy->path().string();
  run.workDir = copy->folder();
  run.extraEnvironment = {"HOME=" + copy->folder().string()};
  run.runAs = std::make_pair(nobody->pw_uid, nobody->pw_gid);
  // The USB mock's preload would stand between this user and /dev.
  run.extraEnvironment.push_back("LD_PRELOAD=");
  const auto r = reliability::Run(run);
  ::close(master);
  EXPECT_EQ(r.exitCode, 1) << r.describe();
  EXPECT_EQ(r.out, std::string("Vestral ERROR: Cannot open serial port ") + node + ": Permission denied (error 13)\n");
  EXPECT_EQ(r.err, std::string("vestral: ") + node + " may be opened by the group tty: add yourself with 'sudo usermod -aG tty $USER', then log in again\n");
}

}  // namespace
}  // namespace installed
