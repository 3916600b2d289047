#include "brennik/cli/image_file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brennik::cli {

std::variant<std::uint64_t, std::string> CheckImageFile(const std::string& path) {
  const std::string quoted = "\"" + path + "\"";
  // Opened, not just looked at: a file the user may not read is found here too.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return "the file " + quoted + " does not exist; the programmer was not touched";
    return "cannot read " + quoted + ": " + std::strerror(error) + "; the programmer was not touched";
  }
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  const int error = errno;
  ::close(fd);
  if (!statted) return "cannot read " + quoted + ": " + std::strerror(error) + "; the programmer was not touched";
  if (S_ISDIR(st.st_mode)) return quoted + " is a folder, not an image file; the programmer was not touched";
  if (!S_ISREG(st.st_mode)) {
    return quoted + " is not a regular file (an image must be one, to be read twice); the programmer was not touched";
  }
  return static_cast<std::uint64_t>(st.st_size);
}

std::string SizeMismatchLine(const std::string& path, std::uint64_t fileSize, const std::string& chipName,
                             std::uint64_t chipSize) {
  const std::string chip = std::to_string(chipSize);
  return "the file \"" + path + "\" holds " + std::to_string(fileSize) + " bytes, the chip " + chipName + " " + chip +
         " bytes: give an image of exactly " + chip + " bytes (a HEX or S-record image may be smaller)";
}

}  // namespace brennik::cli
