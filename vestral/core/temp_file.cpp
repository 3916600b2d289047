/*
 * Makes scratch files with the standard library. create() uses the given folder, or the system
 * temporary directory when none was given, has createExclusive make a new file there, wraps its
 * path in a StdTempFile, limits its permissions to the owner and then writes the contents. The
 * wrapper deletes the file when destroyed, so a throw from either later step still removes it.
 */
#include "vestral/core/temp_file.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "vestral/core/temp_file_std.h"

namespace vestral {
namespace {

class StdTempFile final : public TempFile {
 public:
  explicit StdTempFile(std::string path) : path_(std::move(path)) {}
  // Errors are caught in the error code and ignored, so the destructor never throws.
  ~StdTempFile() override {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  StdTempFile(const StdTempFile&) = delete;
  StdTempFile& operator=(const StdTempFile&) = delete;

  const std::string& path() const override { return path_; }
  std::string read() const override { return std_file::readWhole(path_); }

 private:
  std::string path_;
};

}  // namespace

StdTempFiles::StdTempFiles(std::string directory) : directory_(std::move(directory)) {}

std::unique_ptr<TempFile> StdTempFiles::create(std::string_view contents) {
  const std::filesystem::path directory =
      directory_.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(directory_);
  auto created = std_file::createExclusive(directory, "vestral-", ".hex");
  auto file = std::make_unique<StdTempFile>(created.path);
  std::error_code ec;
  // Replace sets exactly owner read and write, clearing every group and other bit.
  std::filesystem::permissions(file->path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ec);
  if (ec) throw std::runtime_error("Cannot create temporary file " + file->path() + ": " + ec.message());
  std_file::writeAndClose(std::move(created), contents);
  return file;
}

}  // namespace vestral
