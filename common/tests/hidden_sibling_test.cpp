#include "common/hidden_sibling.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "common/complete_file.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The pid of a process that has ended and been reaped.
long deadPid() {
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
  const std::string made = fs::path(chiptools::hiddenSiblingName("/some/folder", "chip.bin")).filename().string();
  EXPECT_EQ(chiptools::hiddenSiblingWriter(made), static_cast<long>(::getpid())) << made;
  EXPECT_TRUE(made.starts_with(".chip.bin.chiptools-")) << made;
  EXPECT_EQ(chiptools::hiddenSiblingWriter(".a.b.chiptools-42-0123456789abcdef.part"), 42);
  for (const char* lookAlike : {
           "chip.bin.chiptools-42-0123456789abcdef.part",   // not hidden
           ".chiptools-42-0123456789abcdef.part",           // no name before the tag
           ".chip.bin.chiptools-42-0123456789abcde.part",   // 15 digits
           ".chip.bin.chiptools-42-0123456789ABCDEF.part",  // upper case
           ".chip.bin.chiptools-042-0123456789abcdef.part", ".chip.bin.chiptools--0123456789abcdef.part",
           ".chip.bin.chiptools-4x2-0123456789abcdef.part", ".chip.bin.chiptools-42-0123456789abcdef.parts",
           ".chip.bin.other-42-0123456789abcdef.part",      // another family
           ".chip.bin.0123456789abcdef.part", ".chips.db.Ab3xYz"}) {
    EXPECT_EQ(chiptools::hiddenSiblingWriter(lookAlike), 0) << lookAlike;
  }
}

TEST(HiddenSibling, AStaleLeftoverGoesWithTheNextSaveAndNothingElseDoes) {
  testsupport::TempDir dir;
  const std::string dead = std::to_string(deadPid());
  const std::string alive = std::to_string(::getpid());
  const std::string deadWriters = ".out.hex.chiptools-" + dead + "-0123456789abcdef.part";
  const std::string liveWriters = ".out.hex.chiptools-" + alive + "-0123456789abcdef.part";
  const std::string ancient = ".chips.db.chiptools-" + alive + "-fedcba9876543210.part";
  put(dir / deadWriters);
  put(dir / liveWriters);
  put(dir / ancient);
  const auto longAgo = fs::file_time_type::clock::now() - chiptools::HiddenSiblingMaxAge - std::chrono::hours(1);
  fs::last_write_time(dir / ancient, longAgo);
  const std::set<std::string> kept = {
      liveWriters,
      "out.hex",
      ".out.hex.chiptools-" + dead + "-0123456789abcde.part",  // look-alikes
      ".out.hex." + dead + ".part",
      "out.hex.chiptools-" + dead + "-0123456789abcdef.part",
      ".dir.chiptools-" + dead + "-0123456789abcdef.part",  // a folder
      ".link.chiptools-" + dead + "-0123456789abcdef.part",  // a symbolic link
  };
  for (const std::string& name : kept) {
    if (name.starts_with(".dir.")) fs::create_directory(dir / name);
    else if (name.starts_with(".link.")) fs::create_symlink("out.hex", dir / name);
    else put(dir / name);
  }

  // The next save in the folder, of any name.
  auto file = chiptools::CompleteFile::open((dir / "new.bin").string(), chiptools::CompleteFile::Mode::CreateNew);
  EXPECT_EQ(names(dir.path()), kept);
}

}  // namespace
