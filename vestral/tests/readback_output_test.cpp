/*
 * Checks PosixOutputFiles against real files in a temporary directory by saving, then reading the
 * results back with contentOf and entries. A save must replace the whole file and keep its
 * permission bits. A failing save must leave the old state and no stray sibling. A save must write
 * through a symbolic link but split a hard link. prepare must refuse a target that is not a
 * regular file, and a pending save that is never committed must create nothing. Each test builds
 * its own PosixOutputFiles and TempDir, so no state carries between tests.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testsupport/temp_dir.h"
#include "vestral/core/output_file.h"
#include "vestral/platform/output_file_posix.h"

namespace vestral {
namespace {

// Binary mode keeps CR LF unchanged, so the expected texts with "\r\n" compare byte for byte.
std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A directory iterator skips "." and "..", so the count is only real names; the tests use it to
// show that a save leaves no temporary sibling behind.
std::size_t entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(ReadbackOutput, ReplacesTheFileWholeAndKeepsItsMode) {
  PosixOutputFiles files;
  {
    testsupport::TempDir dir;
    const auto target = dir / "read.hex";
    files.save(target.string(), "first\r\n");
    EXPECT_EQ(contentOf(target), "first\r\n");

    ::chmod(target.c_str(), 0640);
    files.save(target.string(), "second\r\n");
    EXPECT_EQ(contentOf(target), "second\r\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(entries(dir.path()), 1u);  // no sibling left behind
  }
}

TEST(ReadbackOutput, AFailedSaveLeavesWhatWasThere) {
  PosixOutputFiles files;
  {
    testsupport::TempDir dir;
    // A directory in the file's place: the rename into place fails.
    const auto target = dir / "taken";
    std::filesystem::create_directory(target);
    std::ofstream(target / "inside") << "keep";
    // The throw alone is not enough: the file inside the directory and the single entry show the
    // failed rename changed nothing and left no temporary file.
    EXPECT_THROW(files.save(target.string(), "new"), std::runtime_error);
    EXPECT_EQ(contentOf(target / "inside"), "keep");
    EXPECT_EQ(entries(dir.path()), 1u);

    // A parent directory that does not exist also ends in a runtime_error rather than a silent
    // success.
    EXPECT_THROW(files.save((dir / "no-such-dir" / "x.hex").string(), "new"), std::runtime_error);
  }
}

TEST(ReadbackOutput, SavesThroughLinksAndSplitsHardLinks) {
  PosixOutputFiles files;
  testsupport::TempDir dir;
  // A symbolic link stays a link; its target gets the text.
  const auto target = dir / "real.hex";
  std::ofstream(target) << "old";
  ::chmod(target.c_str(), 0604);
  const auto link = dir / "link.hex";
  // The link target is relative, so it resolves against the link's own directory, which is where
  // real.hex lives.
  std::filesystem::create_symlink("real.hex", link);
  files.save(link.string(), "through the link");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(contentOf(target), "through the link");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0604u);
  // A hard link is split: the name saved to gets the text, the other keeps the old one.
  const auto second = dir / "second-name.hex";
  std::filesystem::create_hard_link(target, second);
  files.save(second.string(), "one name");
  EXPECT_EQ(contentOf(second), "one name");
  EXPECT_EQ(contentOf(target), "through the link");
  // After the split, real.hex has a link count of 1 again, and the three entries are real.hex,
  // link.hex and second-name.hex, with no temporary file.
  EXPECT_EQ(std::filesystem::hard_link_count(target), 1u);
  EXPECT_EQ(entries(dir.path()), 3u);
}

TEST(ReadbackOutput, ATargetThatIsNoRegularFileIsRefusedBeforeTheRead) {
  PosixOutputFiles files;
  testsupport::TempDir dir;
  const auto fifo = dir / "pipe.hex";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(files.prepare(fifo.string()), std::runtime_error);
  EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
  // Nothing appears under the name of a save that is not committed.
  { auto pending = files.prepare((dir / "never.hex").string()); }
  EXPECT_FALSE(std::filesystem::exists(dir / "never.hex"));
  // The one remaining entry is the FIFO, so the dropped save left nothing behind.
  EXPECT_EQ(entries(dir.path()), 1u);
}

}  // namespace
}  // namespace vestral
