/*
 * Looks at an image path before the programmer is used. It opens the path for reading, stats the
 * open descriptor, and returns either the size of a regular file or a localized line naming the
 * problem. SizeMismatchLine words the case where that size differs from the chip's.
 */
#include "brennik/cli/image_file_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "brennik/core/localized.h"
#include "brennik/platform/messages/system_error_text.h"

namespace brennik::cli {

std::variant<std::uint64_t, std::string> CheckImageFile(const std::string& path) {
  // Opened, not just looked at: a file the user may not read is found here too.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // ENOENT has its own wording. Any other open error, such as EACCES, is shown through the
  // system's text.
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT) return fill(localized("файла «%1» нет; программатор не тронут"), {path});
    return fill(localized("не удалось прочитать «%1»: %2; программатор не тронут"),
                {path, messages::SystemErrorText(error)});
  }
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  // errno is saved right after fstat, because close could change it before it is reported.
  const int error = errno;
  ::close(fd);
  if (!statted) {
    return fill(localized("не удалось прочитать «%1»: %2; программатор не тронут"),
                {path, messages::SystemErrorText(error)});
  }
  if (S_ISDIR(st.st_mode)) return fill(localized("«%1» — папка, а не файл образа; программатор не тронут"), {path});
  // FIFOs, devices and sockets are refused, since the image is read twice and must give the same
  // bytes both times.
  if (!S_ISREG(st.st_mode)) {
    return fill(localized("«%1» — не обычный файл (образ читается дважды, поэтому должен им быть); "
                          "программатор не тронут"),
                {path});
  }
  return static_cast<std::uint64_t>(st.st_size);
}

std::string SizeMismatchLine(const std::string& path, std::uint64_t fileSize, const std::string& chipName,
                             std::uint64_t chipSize) {
  // The chip size is formatted once and fills %4 twice, once as the chip's size and once as the
  // size to give.
  const std::string chip = std::to_string(chipSize);
  return fill(localized("в файле «%1» %2 байт, в чипе %3 — %4 байт: дайте образ ровно в %4 байт (образ HEX или "
                        "S-record может быть меньше)"),
              {path, std::to_string(fileSize), chipName, chip});
}

}  // namespace brennik::cli
