// The shell completions as installed: bash sources each program's file from
// share/bash-completion/completions and completes a few lines, with the
// installed programs giving the chip codes and programmer names; the zsh
// files are checked by zsh itself (when zsh is there).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "installed/program_set.h"
#include "reliability/child_process.h"

namespace installed {
namespace {

namespace fs = std::filesystem;

// Splits at each '\n' and keeps only pieces that end in one, so "a\nb\n" gives {"a", "b"} while
// "a\nb" gives {"a"}. Empty text gives an empty vector. The printf in complete() ends every reply
// with '\n', so no reply is lost.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

class Completions : public testing::Test {
 protected:
  // GTEST_SKIP in SetUp skips the test body when no staged install is found, so programs_ can be
  // dereferenced in every test that runs.
  void SetUp() override {
    std::string why;
    programs_ = ProgramSet::Staged(why);
    if (!programs_) GTEST_SKIP() << why;
  }

  // What bash offers for the line `words` (the last one being completed) of
  // `program`, through its installed completion function.
  std::vector<std::string> complete(const std::string& program, const std::string& function,
                                    std::vector<std::string> words) {
    // EXPECT rather than ASSERT lets the run go on, so a missing file also shows as bash failing
    // to source it.
    const fs::path file = programs_->prefix() / "share/bash-completion/completions" / program;
    EXPECT_TRUE(fs::exists(file)) << file;
    // The program as a user's shell finds it: on the PATH.
    words.insert(words.begin(), program);
    // Inside the script, $0 is "bash", $1 the completion file, $2 the function name and ${@:3} the
    // words. COMP_CWORD is the last index, so the last word is the one being completed. For
    // {"chips", ""} this gives COMP_WORDS=(brennik-cli chips "") and COMP_CWORD=2.
    reliability::RunSpec spec;
    spec.argv = {"/bin/bash", "--norc", "--noprofile", "-c",
                 "source \"$1\"; COMP_WORDS=(\"${@:3}\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); \"$2\"; "
                 "printf '%s\\n' \"${COMPREPLY[@]}\"",
                 "bash", file.string(), function};
    spec.argv.insert(spec.argv.end(), words.begin(), words.end());
    spec.workDir = work_.path();
    // The installed bin comes first on PATH, so functions that call the program for chip codes or
    // device names run the installed one. HOME and XDG_DATA_HOME point into the temporary folder,
    // so no user's own table is read.
    spec.extraEnvironment = {"PATH=" + (programs_->prefix() / "bin").string() + ":/usr/bin:/bin",
                             "HOME=" + work_.path().string(), "XDG_DATA_HOME=" + (work_ / ".data").string()};
    spec.bound = std::chrono::seconds(30);
    const auto r = reliability::Run(spec);
    // The script's status is that of its final printf, so this mostly catches bash itself failing.
    // A completion that goes wrong shows in the offered list instead.
    EXPECT_EQ(r.exitCode, 0) << r.describe();
    auto offered = lines(r.out);
    // With COMPREPLY empty, printf '%s\n' still prints one empty line, which would otherwise come
    // back as a single "" entry.
    offered.erase(std::remove(offered.begin(), offered.end(), ""), offered.end());
    // Sorting makes the comparisons independent of the order in which the function filled
    // COMPREPLY.
    std::sort(offered.begin(), offered.end());
    return offered;
  }

  std::optional<ProgramSet> programs_;
  testsupport::TempDir work_;
};

using Words = std::vector<std::string>;

TEST_F(Completions, BrennikCliOffersOptionsCommandsCodesNamesAndFiles) {
  // The file gives filename completion something to match, both as write's argument and for "read
  // ch" below.
  std::ofstream(work_ / "chip.bin") << "x";
  const auto emulateOptions = complete("brennik-cli", "_brennik_cli", {"--em"});
  // Only the prefix and the presence of --emulate are checked, so options added later under --em
  // do not break the test.
  EXPECT_FALSE(emulateOptions.empty());
  for (const std::string& option : emulateOptions) EXPECT_TRUE(option.starts_with("--em")) << option;
  EXPECT_NE(std::find(emulateOptions.begin(), emulateOptions.end(), "--emulate"), emulateOptions.end());
  EXPECT_EQ(complete("brennik-cli", "_brennik_cli", {"chips", ""}), (Words{"add", "export", "import", "list", "remove"}));
  EXPECT_EQ(complete("brennik-cli", "_brennik_cli", {"ide"}), Words{"identify"});
  EXPECT_EQ(complete("brennik-cli", "_brennik_cli", {"write", "chip.bin", "--no"}), Words{"--no-erase"});
  EXPECT_EQ(complete("brennik-cli", "_brennik_cli", {"write", "chip.bin", "--check"}), Words{"--check-blank"});
  EXPECT_EQ(complete("brennik-cli", "_brennik_cli", {"--emulate-p"}), Words{"--emulate-persist"});
  // From the installed sample table, as `brennik-cli chips list` lists it.
  EXPECT_EQ(complete("brennik-cli", "_brennik_cli", {"--chip", "012"}), Words{"0120"});
  // Bash's COMP_WORDBREAKS contains '=', so a typed "--chip=012" reaches the function as three
  // words. COMP_WORDS is set directly here, so the split is spelled out by hand.
  EXPECT_EQ(complete("brennik-cli", "_brennik_cli", {"--chip", "=", "012"}), Words{"0120"});  // "--chip=012", as bash splits it
  EXPECT_EQ(complete("brennik-cli", "_brennik_cli", {"chips", "remove", "012"}), Words{"0120"});
  // From `brennik-cli --list`, with the emulation the line asks for.
  EXPECT_EQ(complete("brennik-cli", "_brennik_cli", {"--emulate-count", "2", "--device", ""}),
            (Words{"emu-1", "emu-2"}));
  EXPECT_EQ(complete("brennik-cli", "_brennik_cli", {"read", "ch"}), Words{"chip.bin"});
}

TEST_F(Completions, VestralAndTheEmulatorOfferTheirOptionsPortsAndFiles) {
  // Both files exist so the -f completion below can be seen to offer image.hex and leave notes.txt
  // out.
  std::ofstream(work_ / "image.hex") << ":00000001FF\n";
  std::ofstream(work_ / "notes.txt") << "x";
  EXPECT_EQ(complete("vestral", "_vestral", {"-f", ""}), Words{"image.hex"});
  EXPECT_EQ(complete("vestral", "_vestral", {"-c", "COM"}), (Words{"COM1", "COM2", "COM3", "COM4"}));
  EXPECT_EQ(complete("vestral", "_vestral", {"-l", ""}), (Words{"2", "3"}));
  // Which /dev/tty* nodes exist depends on the machine, so only their prefixes are checked; an
  // empty list passes.
  const auto ports = complete("vestral", "_vestral", {"-c", "/dev/tty"});
  for (const std::string& port : ports) {
    EXPECT_TRUE(port.starts_with("/dev/ttyS") || port.starts_with("/dev/ttyUSB") || port.starts_with("/dev/ttyACM"))
        << port;
  }
  EXPECT_EQ(complete("isp-loader-emulator", "_isp_loader_emulator", {"--re"}), (Words{"--replay", "--replay-instant"}));
  EXPECT_EQ(complete("isp-loader-emulator", "_isp_loader_emulator", {"--flash", "ima"}), Words{"image.hex"});
}

TEST_F(Completions, TheZshFilesAreInstalledAndRead) {
  for (const char* program : {"brennik-cli", "vestral", "isp-loader-emulator"}) {
    const fs::path file = programs_->prefix() / "share/zsh/vendor-completions" / (std::string("_") + program);
    ASSERT_TRUE(fs::exists(file)) << file;
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, std::string("#compdef ") + program);
  }
  // /usr/bin/zsh is preferred; /bin/zsh is the fallback, which is then checked for existence.
  const fs::path zsh = fs::exists("/usr/bin/zsh") ? "/usr/bin/zsh" : "/bin/zsh";
  // The skip comes after the installed-file checks, so those still run on machines without zsh.
  if (!fs::exists(zsh)) GTEST_SKIP() << "no zsh here to check the files' syntax (scripts/install-deps installs it)";
  for (const char* program : {"brennik-cli", "vestral", "isp-loader-emulator"}) {
    reliability::RunSpec spec;
    // zsh -n parses the file without executing it, so only its syntax is tested.
    spec.argv = {zsh.string(), "-n", (programs_->prefix() / "share/zsh/vendor-completions" / (std::string("_") + program)).string()};
    const auto r = reliability::Run(spec);
    EXPECT_EQ(r.exitCode, 0) << program << ": " << r.describe();
  }
}

}  // namespace
}  // namespace installed
