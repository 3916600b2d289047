/*
 * Tests CompleteFile, which stages a file's contents and gives them the target name only at
 * commit. Every test runs once for each staging kind. Each test works through open, write and
 * commit in a fresh temporary folder, then checks the folder's names, contents and modes with
 * small helpers. A file object destroyed without commit must leave no trace. Two tests lower the
 * process's file size limit and ignore SIGXFSZ so that writes fail with EFBIG, as on a full disk,
 * and restore both afterwards.
 */
#include "common/complete_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using chiptools::CompleteFile;
using chiptools::CompleteFileError;
using Staging = CompleteFile::Staging;

// Reads the whole file as raw bytes.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Lists the folder's entries so a test can see that no staging leftover remains beside the target.
std::set<std::string> names(const fs::path& folder) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.insert(entry.path().filename().string());
  return found;
}

unsigned modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  // Keeps only the permission bits, so 0640 compares without the file type bits.
  return st.st_mode & 07777;
}

// Every behaviour holds both with an unnamed file and with a hidden sibling.
class CompleteFileTest : public ::testing::TestWithParam<Staging> {
 protected:
  testsupport::TempDir dir;
};

TEST_P(CompleteFileTest, NewFileHasNoNameUntilCommittedAndKeepsNothingWhenAbandoned) {
  const auto target = dir / "chip.bin";
  {
    auto file = CompleteFile::open(target.string(), CompleteFile::Mode::CreateNew, GetParam());
    ASSERT_TRUE(file.write(std::string_view("half")));
    // The target name must not exist while the file is open and uncommitted.
    EXPECT_FALSE(fs::exists(target));
  }
  // Leaving the block destroys the uncommitted file; with either staging kind, nothing may be left
  // in the folder, not even a hidden sibling.
  EXPECT_TRUE(names(dir.path()).empty());

  auto file = CompleteFile::open(target.string(), CompleteFile::Mode::CreateNew, GetParam());
  ASSERT_TRUE(file.write(std::string_view("whole")));
  file.commit();
  EXPECT_EQ(contents(target), "whole");
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"chip.bin"});
}

TEST_P(CompleteFileTest, NewFileNeverReplacesAFileThatIsThereOrAppearsMeanwhile) {
  const auto taken = dir / "taken.bin";
  put(taken, "mine");
  try {
    CompleteFile::open(taken.string(), CompleteFile::Mode::CreateNew, GetParam());
    FAIL() << "opened over an existing file";
  } catch (const CompleteFileError& error) {
    EXPECT_TRUE(error.alreadyExists());
  }

  const auto racing = dir / "racing.bin";
  auto file = CompleteFile::open(racing.string(), CompleteFile::Mode::CreateNew, GetParam());
  ASSERT_TRUE(file.write(std::string_view("ours")));
  // Another writer creates the name between open and commit; commit must then refuse rather than
  // overwrite it.
  put(racing, "theirs");
  try {
    file.commit();
    FAIL() << "committed over a file that appeared";
  } catch (const CompleteFileError& error) {
    EXPECT_TRUE(error.alreadyExists());
  }
  EXPECT_EQ(contents(racing), "theirs");
  EXPECT_EQ(contents(taken), "mine");
}

TEST_P(CompleteFileTest, ReplaceKeepsTheOldFileUntilCommitAndItsMode) {
  const auto target = dir / "saved.hex";
  put(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  {
    auto file = CompleteFile::open(target.string(), CompleteFile::Mode::Replace, GetParam());
    ASSERT_TRUE(file.write(std::string_view("new, unfinished")));
  }
  // Destroyed without commit: the old contents stay and the staged copy is gone.
  EXPECT_EQ(contents(target), "old");
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"saved.hex"});

  auto file = CompleteFile::open(target.string(), CompleteFile::Mode::Replace, GetParam());
  ASSERT_TRUE(file.write(std::string_view("new")));
  file.commit();
  EXPECT_EQ(contents(target), "new");
  // commit keeps the replaced file's permission bits.
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_EQ(names(dir.path()), std::set<std::string>{"saved.hex"});
}

TEST_P(CompleteFileTest, ReplaceWritesThroughLinksToTheirTarget) {
  fs::create_directory(dir / "real");
  const auto target = dir / "real" / "fw.hex";
  put(target, "old");
  // The link is relative, so it resolves inside dir to the file under real.
  fs::create_symlink("real/fw.hex", dir / "link.hex");
  const auto hard = dir / "hard.hex";
  fs::create_hard_link(target, hard);

  auto file = CompleteFile::open((dir / "link.hex").string(), CompleteFile::Mode::Replace, GetParam());
  ASSERT_TRUE(file.write(std::string_view("new")));
  file.commit();
  EXPECT_TRUE(fs::is_symlink(dir / "link.hex"));
  EXPECT_EQ(contents(target), "new");
  // The hard link is split: the other name keeps the old contents, and the run says so.
  EXPECT_EQ(contents(hard), "old");
  // The target is now a new inode, so its link count is 1, while hard.hex keeps the old one.
  EXPECT_EQ(fs::hard_link_count(target), 1u);
  EXPECT_EQ(file.splitLinksLine(), (dir / "link.hex").string() + " is a new file now; its 1 other hard link still holds the old contents");
  EXPECT_EQ(names(dir / "real"), std::set<std::string>{"fw.hex"});

  // A dangling link: the new file goes where it points.
  fs::create_symlink("real/new.hex", dir / "dangling.hex");
  auto fresh = CompleteFile::open((dir / "dangling.hex").string(), CompleteFile::Mode::Replace, GetParam());
  ASSERT_TRUE(fresh.write(std::string_view("first")));
  fresh.commit();
  EXPECT_EQ(contents(dir / "real" / "new.hex"), "first");
}

TEST_P(CompleteFileTest, RefusesWhatIsNotARegularFileOrCannotBeMade) {
  fs::create_directory(dir / "folder");
  // A FIFO is neither a folder nor a regular file, so Replace must refuse it too.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* name : {"folder", "fifo"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(CompleteFile::open((dir / name).string(), CompleteFile::Mode::Replace, GetParam()), CompleteFileError);
  }
  // A missing parent folder cannot be created into.
  EXPECT_THROW(CompleteFile::open((dir / "missing" / "x.bin").string(), CompleteFile::Mode::CreateNew, GetParam()),
               CompleteFileError);
}

TEST_P(CompleteFileTest, AFailedWriteIsNeverCommitted) {
  // A file size limit makes the writes fail part way, as a full disk would:
  // a small write is gathered and fails when it goes out, at commit; a
  // large one fails at once.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, going past the limit makes write fail with EFBIG instead of ending the
  // process.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  const auto small = dir / "small.bin";
  const auto large = dir / "large.bin";
  // Both files are opened before the limit is lowered, so only the writes and the commit run under
  // it.
  auto smallFile = CompleteFile::open(small.string(), CompleteFile::Mode::CreateNew, GetParam());
  auto largeFile = CompleteFile::open(large.string(), CompleteFile::Mode::CreateNew, GetParam());
  struct rlimit limit = old;
  limit.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // 100 bytes are gathered, so write reports success; the failure surfaces only at commit.
  const bool smallWritten = smallFile.write(std::string(100, 'x'));
  int smallError = 0;
  try {
    smallFile.commit();
  } catch (const CompleteFileError& error) {
    smallError = error.error();
  }
  const bool largeWritten = largeFile.write(std::string(200000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(smallWritten);
  EXPECT_EQ(smallError, EFBIG);
  EXPECT_FALSE(largeWritten);
  EXPECT_EQ(largeFile.lastError(), EFBIG);
  // Once a write has failed, commit still refuses.
  EXPECT_THROW(largeFile.commit(), CompleteFileError);
  EXPECT_FALSE(fs::exists(small));
  EXPECT_FALSE(fs::exists(large));
}

TEST_P(CompleteFileTest, ASaveOverAHardLinkedFileWritesNothingMoreOnceItsDataIsOut) {
  // The data is out before the disk fills (a size limit stands for the full
  // disk): putting it in place then needs no more room, so the save goes
  // through, and neither name is ever cut short.
  const auto target = dir / "saved.hex";
  const auto other = dir / "other.hex";
  put(target, "old contents");
  fs::create_hard_link(target, other);
  const std::string data(200000, 'x');
  auto file = CompleteFile::open(target.string(), CompleteFile::Mode::Replace, GetParam());
  // The whole 200000 bytes go out while the size limit is still the normal one.
  ASSERT_TRUE(file.write(data));
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = old;
  limit.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  int error = 0;
  try {
    // Under a 16-byte limit, commit must put the written data in place without needing room for it
    // again.
    file.commit();
  } catch (const CompleteFileError& e) {
    error = e.error();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(error, 0) << std::strerror(error);
  EXPECT_TRUE(contents(target) == data) << "saved.hex holds " << contents(target).size() << " bytes";
  // The hard link still holds the old contents in full.
  EXPECT_EQ(contents(other), "old contents");
}

// Each test is instantiated once per staging kind and named after it.
INSTANTIATE_TEST_SUITE_P(Staging, CompleteFileTest, ::testing::Values(Staging::Unnamed, Staging::HiddenSibling),
                         [](const auto& paramInfo) { return paramInfo.param == Staging::Unnamed ? "Unnamed" : "HiddenSibling"; });

}  // namespace
