// The programs as a user installs them: a staged install (cmake --install
// into a prefix), copied away from the build tree and run from an empty
// folder, each on its real transport.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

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
  EXPECT_EQ(r.err, "brennik-cli: chip table " + (programs_->prefix() / "share/brennik/chips.db").string() +
                       " (installed sample)\n");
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
  EXPECT_EQ(r.err, "brennik-cli: chip table " + sample.string() + " (installed sample)\nbrennik-cli: the installed sample " +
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
  EXPECT_EQ(r.err, "brennik-cli: chip table " + mine.string() + " (user data folder)\n");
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
                               for (int i = 0; i < 200 && !shown; ++i) {
                                 shown = display.windowTree().find(caption) != std::string::npos;
                                 if (!shown) std::this_thread::sleep_for(50ms);
                               }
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

}  // namespace
}  // namespace installed
