/*
 * Checks that each PosixTempFiles::create makes a separate 0600 file in the given directory
 * holding the given text. The file is deleted when its returned owner is destroyed, and a missing
 * directory throws std::runtime_error.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "testsupport/temp_dir.h"
#include "vestral/core/temp_file.h"
#include "vestral/platform/temp_file_posix.h"

namespace vestral {
namespace {

// Counts every entry in the directory, including any left by other files.
std::size_t entries(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(TransferFile, IsPrivateExclusiveAndGoneWithItsOwner) {
  testsupport::TempDir dir;
  PosixTempFiles files(dir.path().string());
  {
    std::string firstPath;
    {
      auto first = files.create(":00000001FF\r\n");
      auto second = files.create("x");
      firstPath = first->path();
      EXPECT_NE(first->path(), second->path());
      EXPECT_EQ(std::filesystem::path(first->path()).parent_path(), dir.path());
      EXPECT_EQ(first->read(), ":00000001FF\r\n");
      struct stat info {};
      ASSERT_EQ(::stat(first->path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      // Both files exist at once, so exactly two entries are present.
      EXPECT_EQ(entries(dir.path()), 2u);
    }
    // Both owners have left scope, so each file is deleted and the directory is empty.
    EXPECT_FALSE(std::filesystem::exists(firstPath));
    EXPECT_EQ(entries(dir.path()), 0u);
  }
}

TEST(TransferFile, MissingDirectoryIsAFileError) {
  PosixTempFiles files("/nonexistent-vestral-dir");
  EXPECT_THROW(files.create("x"), std::runtime_error);
}

}  // namespace
}  // namespace vestral
