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

std::string contentOf(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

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
    EXPECT_THROW(files.save(target.string(), "new"), std::runtime_error);
    EXPECT_EQ(contentOf(target / "inside"), "keep");
    EXPECT_EQ(entries(dir.path()), 1u);

    EXPECT_THROW(files.save((dir / "no-such-dir" / "x.hex").string(), "new"), std::runtime_error);
  }
}

}  // namespace
}  // namespace vestral
