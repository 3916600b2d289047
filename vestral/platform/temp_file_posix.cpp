/*
 * Creates scratch files with owner-only permissions and hidden sibling names, each one removed
 * from disk when its object is destroyed. create() uses the given directory, or the system one
 * when none is given. It first removes hidden files that earlier runs left behind, then claims a
 * fresh name exclusively and writes the contents. It closes the file before handing back a
 * PosixTempFile, whose read() returns the whole file from a new descriptor.
 */
#include "vestral/platform/temp_file_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/file_descriptor.h"
#include "common/hidden_sibling.h"

namespace vestral {
namespace {

using Descriptor = chiptools::FileDescriptor;

std::runtime_error fileError(const std::string& what, const std::string& path, int error) {
  return std::runtime_error(what + " " + path + ": " + std::strerror(error));
}

class PosixTempFile final : public TempFile {
 public:
  explicit PosixTempFile(std::string path) : path_(std::move(path)) {}
  // The unlink result is ignored, since a destructor has no way to report it.
  ~PosixTempFile() override { ::unlink(path_.c_str()); }
  PosixTempFile(const PosixTempFile&) = delete;
  PosixTempFile& operator=(const PosixTempFile&) = delete;

  const std::string& path() const override { return path_; }

  // Opens the file afresh on each call and reads 64 KiB at a time until end of file, retrying a
  // read cut short by a signal.
  std::string read() const override {
    Descriptor fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw fileError("Cannot open file", path_, errno);
    std::string text;
    char buffer[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        throw fileError("Cannot read file", path_, errno);
      }
      if (n == 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  std::string path_;
};

}  // namespace

PosixTempFiles::PosixTempFiles(std::string directory) : directory_(std::move(directory)) {}

std::unique_ptr<TempFile> PosixTempFiles::create(std::string_view contents) {
  const std::filesystem::path directory =
      directory_.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(directory_);
  // Named like every hidden file of ours: the next run removes what a killed one left.
  chiptools::removeStaleHiddenSiblings(directory.string());
  std::string name;
  int opened = -1;
  // At most 100 names are tried; only a clash with an existing file (EEXIST) moves on to another,
  // and any other error stops the loop at once.
  for (int attempt = 0; attempt < 100 && opened < 0; ++attempt) {
    name = chiptools::hiddenSiblingName(directory.string(), "vestral-transfer.hex");
    // Exclusive and private to its owner.
    opened = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (opened < 0 && errno != EEXIST) break;
  }
  // When all 100 attempts clash, errno is still EEXIST and the last name tried is the one
  // reported.
  if (opened < 0) throw fileError("Cannot create temporary file", name, errno);
  Descriptor fd(opened);
  // Made before the write so that, if the write or the close throws, its destructor unlinks the
  // partly written file.
  auto file = std::make_unique<PosixTempFile>(name);
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size());
  if (const int error = chiptools::writeWhole(fd.get(), bytes); error != 0) {
    throw fileError("Cannot write file", file->path(), error);
  }
  // Closed here rather than by the destructor, so that a failing close reaches the caller as an
  // error.
  if (fd.closeNow() != 0) throw fileError("Cannot write file", file->path(), errno);
  return file;
}

}  // namespace vestral
