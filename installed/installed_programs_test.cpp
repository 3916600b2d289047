// The programs as a user installs them: a staged install (cmake --install
// into a prefix), copied away from the build tree and run from an empty
// folder, each on its real transport.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "testsupport/cyrillic.h"
#include "installed/elf_strings.h"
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
                       " (образец из установки)\n");
  EXPECT_TRUE(fs::is_empty(work_.path())) << "nothing is written where it runs";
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
  EXPECT_EQ(r.out, "12AB\tМой чип\t64K\t0\t2\t255\n");
  EXPECT_EQ(r.err, "brennik-cli: таблица чипов " + sample.string() + " (образец из установки)\nbrennik-cli: the installed sample " +
                       sample.string() + " is never changed: the change was made in your own table " + mine.string() +
                       ", made now as a copy of it\n");
  EXPECT_EQ(bytes(sample), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(sample.parent_path()), fs::directory_iterator{}), 1)
      << "nothing is left beside the sample";
  EXPECT_EQ(bytes(mine.string() + ".bak"), before);

  // The next run reads the user's table.
  r = reliability::Run(spec("brennik-cli", {"chips", "list", "12ab"}));
  ASSERT_EQ(r.exitCode, 0) << r.describe();
  EXPECT_EQ(r.out, "12AB\tМой чип\t64K\t0\t2\t255\n");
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

// Stdout as it reads without the one figure that differs from run to run.
std::string withoutElapsedTime(const std::string& out) {
  return std::regex_replace(out, std::regex("Elapsed time : [0-9.]+ sec"), "Elapsed time : ? sec");
}

// A typo is said on standard error, once, before the port opens; the run
// itself, its output and its exit code stay what they were without it.
TEST_F(InstalledVestral, EachUnusedParameterIsSaidOnStandardError) {
  reliability::WriteFile(work_ / "good.hex", SmallImage);
  struct Case {
    std::vector<std::string> typed;
    std::vector<std::string> meant;  // the same run without the typo
    std::string warnings;
    std::string meantWarnings;  // what the run meant says itself
  };
  // A write with no file says so beside the loader's own line.
  const std::string NoFile =
      "vestral: no file was given: -f FILE names the Intel HEX file to write (vestral -h lists the parameters)\n";
  const std::vector<Case> cases{
      {{"-f", "good.hex", "-V", "1"}, {"-f", "good.hex"}, "vestral: ignoring unknown parameter '-V 1': did you mean -v?\n"},
      {{"-f", "good.hex", "-v", "yes"}, {"-f", "good.hex"}, "vestral: -v is on only with 1; 'yes' leaves it off\n"},
      {{"-F", "good.hex"}, {}, "vestral: ignoring unknown parameter '-F good.hex': did you mean -f?\n" + NoFile, NoFile},
  };
  for (const Case& c : cases) {
    const auto typed = vestral(c.typed);
    const auto meant = vestral(c.meant);
    EXPECT_EQ(typed.err, c.warnings) << typed.describe();
    EXPECT_EQ(meant.err, c.meantWarnings) << meant.describe();
    EXPECT_EQ(typed.exitCode, meant.exitCode) << typed.describe();
    EXPECT_EQ(withoutElapsedTime(typed.out), withoutElapsedTime(meant.out));
  }
  // without -f the write has no file: "File  doesn't exist!"
  const auto noFile = vestral({"-F", "good.hex"});
  EXPECT_EQ(noFile.exitCode, 5);
  EXPECT_EQ(noFile.out, "File  doesn't exist!\n");
  EXPECT_EQ(noFile.err, "vestral: ignoring unknown parameter '-F good.hex': did you mean -f?\n" + NoFile);

  // A rate the port does not know: the run goes at 9600, as the port line says.
  const auto rate = reliability::Run(spec("vestral", {"-c", emulator_->port(), "-b", "12345", "-e", "1"}));
  EXPECT_EQ(rate.err, "vestral: 12345 Bd is not a standard rate; using 9600\n");
  EXPECT_NE(rate.out.find("Serial port parameters: " + emulator_->port() + ":9600,N,8,1"), std::string::npos) << rate.out;

  // -C with a blank is no port (the run would go to COM1); said before the
  // lock level ends the run ahead of any port.
  const auto port = reliability::Run(spec("vestral", {"-C", emulator_->port(), "-l", "5"}));
  const auto com1 = reliability::Run(spec("vestral", {"-l", "5"}));
  EXPECT_EQ(port.err, "vestral: ignoring unknown parameter '-C " + emulator_->port() + "': did you mean -c?\n");
  EXPECT_EQ(port.out, com1.out);
  EXPECT_EQ(port.out, "Lock level value out of range.\n");
  EXPECT_EQ(port.exitCode, 2);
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
  EXPECT_EQ(r.err, "");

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
  // The user must reach the program and the folder it runs in.
  for (const fs::path& folder : {programs_->prefix().parent_path(), work_.path()})
    fs::permissions(folder, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  auto run = spec("vestral", {"-c", node, "-e", "1"});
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
