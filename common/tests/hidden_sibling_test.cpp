/*
 * Tests the names of hidden staging files and the removal of stale ones. The first test checks
 * three things: hiddenSiblingWriter reads machine and pid back from a name that hiddenSiblingName
 * made, it also reads the older pattern without a machine, and it refuses each near miss. The
 * second test fills a folder with leftovers from this machine, another machine and the older
 * pattern. They have dead or living pids and old or recent times, and sit beside look-alikes. It
 * then opens one CompleteFile there and checks exactly which names remain.
 */
#include "common/hidden_sibling.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/complete_file.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The pid of a process that has ended and been reaped.
long deadPid() {
  // fork returns 0 in the child, which exits at once without running any of the test.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
  return found;
}

void put(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(HiddenSibling, OnlyTheExactPatternNamesAWriter) {
  const std::string here = chiptools::thisHiddenSiblingMachine();
  const std::string made = fs::path(chiptools::hiddenSiblingName("/some/folder", "chip.bin")).filename().string();
  const auto writer = chiptools::hiddenSiblingWriter(made);
  ASSERT_TRUE(writer) << made;
  EXPECT_EQ(writer->pid, static_cast<long>(::getpid())) << made;
  EXPECT_EQ(writer->machine, here) << made;
  EXPECT_TRUE(made.starts_with(".chip.bin.chiptools-" + here + "-")) << made;
  // A 255-character file name still yields a sibling name within 255 bytes.
  EXPECT_LE(fs::path(chiptools::hiddenSiblingName("/f", std::string(255, 'n'))).filename().string().size(), 255u);
  struct Named {
    const char* name;
    const char* machine;
    long pid;
  };
  for (const Named& c : {
           Named{".a.b.chiptools-42-0123456789abcdef.part", "", 42},  // the older pattern: no machine
           Named{".a.b.chiptools-other-host-0123456789abcdef-42-0123456789abcdef.part",
                 "other-host-0123456789abcdef", 42},
           Named{".a.chiptools-x.chiptools-h_1-fedcba9876543210-7-0123456789abcdef.part", "h_1-fedcba9876543210", 7},
       }) {
    const auto found = chiptools::hiddenSiblingWriter(c.name);
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->machine, c.machine) << c.name;
    EXPECT_EQ(found->pid, c.pid) << c.name;
  }
  for (const char* lookAlike : {
           "chip.bin.chiptools-42-0123456789abcdef.part",   // not hidden
           ".chiptools-42-0123456789abcdef.part",           // no name before the tag
           ".chip.bin.chiptools-42-0123456789abcde.part",   // 15 digits
           ".chip.bin.chiptools-42-0123456789ABCDEF.part",  // upper case
           ".chip.bin.chiptools-042-0123456789abcdef.part", ".chip.bin.chiptools--0123456789abcdef.part",
           ".chip.bin.chiptools-4x2-0123456789abcdef.part", ".chip.bin.chiptools-42-0123456789abcdef.parts",
           ".chip.bin.other-42-0123456789abcdef.part",      // another family
           ".chip.bin.0123456789abcdef.part", ".chips.db.Ab3xYz",
           ".chip.bin.chiptools-h-0123456789abcde-42-0123456789abcdef.part",   // machine of 15 digits
           ".chip.bin.chiptools--0123456789abcdef-42-0123456789abcdef.part",   // no host
           ".chip.bin.chiptools-h.x-0123456789abcdef-42-0123456789abcdef.part",  // a dot in the host
           ".chip.bin.chiptools-h-0123456789abcdef--0123456789abcdef.part",    // no pid
       }) {
    EXPECT_FALSE(chiptools::hiddenSiblingWriter(lookAlike)) << lookAlike;
  }
}

// Which leftovers the next save removes: of this machine, those whose writer
// is gone; of another machine (another host on a shared folder, a container)
// or of the older pattern, whose pid says nothing here, only the old ones.
TEST(HiddenSibling, AStaleLeftoverGoesWithTheNextSaveAndNothingElseDoes) {
  testsupport::TempDir dir;
  const std::string here = chiptools::thisHiddenSiblingMachine();
  const std::string there = "other-host-0123456789abcdef";
  const std::string dead = std::to_string(deadPid());
  const std::string alive = std::to_string(::getpid());
  // Builds a leftover name; an empty machine gives the older pattern without one.
  const auto ours = [](const std::string& machine, const std::string& pid) {
    return ".out.hex.chiptools-" + (machine.empty() ? "" : machine + "-") + pid + "-0123456789abcdef.part";
  };
  struct Leftover {
    std::string name;
    bool old;
    bool removed;
  };
  // Each entry holds the name, whether it is aged past the limit, and whether the save should
  // remove it. This machine's leftovers go when the pid is dead or the file is old; the others go
  // only when old.
  const std::vector<Leftover> leftovers = {
      {ours(here, dead), false, true},    {ours(here, alive), false, false}, {ours(here, alive), true, true},
      {ours(there, dead), false, false},  {ours(there, dead), true, true},
      {ours("", dead), false, false},     {ours("", alive), true, true},
  };
  std::set<std::string> kept;
  for (std::size_t i = 0; i < leftovers.size(); ++i) {
    // A distinct RANDOM per case.
    std::string name = leftovers[i].name;
    // The character at size-6 is the last of the sixteen hex digits before ".part". Replacing it
    // with i's last digit keeps entries that would otherwise coincide apart, such as the two of
    // this machine with the living pid.
    name.replace(name.size() - 6, 1, std::to_string(i % 10));
    put(dir / name);
    if (leftovers[i].old) {
      // One hour past HiddenSiblingMaxAge makes the file count as old.
      fs::last_write_time(dir / name, fs::file_time_type::clock::now() - chiptools::HiddenSiblingMaxAge -
                                          std::chrono::hours(1));
    }
    if (!leftovers[i].removed) kept.insert(name);
  }
  // Look-alikes, a folder and a symbolic link must all survive, even when they carry a dead pid of
  // this machine.
  for (const std::string& name : {
           std::string("out.hex"),
           ".out.hex.chiptools-" + dead + "-0123456789abcde.part",  // look-alikes
           ".out.hex." + dead + ".part",
           "out.hex.chiptools-" + here + "-" + dead + "-0123456789abcdef.part",
           ".dir.chiptools-" + here + "-" + dead + "-0123456789abcdef.part",   // a folder
           ".link.chiptools-" + here + "-" + dead + "-0123456789abcdef.part",  // a symbolic link
       }) {
    if (name.starts_with(".dir.")) fs::create_directory(dir / name);
    else if (name.starts_with(".link.")) fs::create_symlink("out.hex", dir / name);
    else put(dir / name);
    kept.insert(name);
  }

  // The next save in the folder, of any name.
  auto file = chiptools::CompleteFile::open((dir / "new.bin").string(), chiptools::CompleteFile::Mode::CreateNew);
  // Only opening the new file has run, and nothing is committed; the folder must hold exactly the
  // kept names.
  EXPECT_EQ(names(dir.path()), kept);
}

}  // namespace
