#include "vestral/platform/output_file_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "vestral/platform/temp_file_io.h"

namespace vestral {
namespace {

using file_io::Descriptor;
using file_io::fileError;
using file_io::writeAll;

// The mode the saved file should have: that of the file it replaces, or
// what a plain creation under the current umask would give.
mode_t targetMode(const std::string& path) {
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Removes the sibling unless it was renamed into place.
class Sibling {
 public:
  explicit Sibling(std::string path) : path_(std::move(path)) {}
  ~Sibling() {
    if (!kept_) ::unlink(path_.c_str());
  }
  Sibling(const Sibling&) = delete;
  Sibling& operator=(const Sibling&) = delete;
  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

}  // namespace

void PosixOutputFiles::save(const std::string& path, std::string_view contents) {
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Descriptor fd(::mkstemp(name.data()));
  if (fd.get() < 0) throw fileError("Cannot create file", path, errno);
  Sibling sibling(name.data());

  writeAll(fd.get(), contents, path);
  if (::fchmod(fd.get(), targetMode(path)) != 0) throw fileError("Cannot create file", path, errno);
  if (::fsync(fd.get()) != 0) throw fileError("Cannot write file", path, errno);
  if (fd.closeNow() != 0) throw fileError("Cannot write file", path, errno);
  if (::rename(sibling.path().c_str(), path.c_str()) != 0) throw fileError("Cannot replace file", path, errno);
  sibling.keep();
}

}  // namespace vestral
