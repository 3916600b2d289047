/*
 * Creates a transcript file that must not exist yet, times entries from its creation, and appends
 * each line with its line end under a mutex, so concurrent writers never interleave within a line.
 */
#include "common/transcript_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace chiptools {

TranscriptFile::TranscriptFile(const std::string& path)
    : path_(path), start_(std::chrono::steady_clock::now()) {
  // O_EXCL makes creation fail if the path exists; O_APPEND puts every write at the end.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_APPEND, 0644);
  if (fd_ < 0) {
    throw std::runtime_error("cannot create transcript " + path + ": " + std::strerror(errno));
  }
}

TranscriptFile::~TranscriptFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TranscriptFile::micros() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
}

void TranscriptFile::writeLine(std::string_view line) {
  std::string text(line);
  text += '\n';
  const std::lock_guard lock(mutex_);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const auto written = ::write(fd_, data, left);
    // A call interrupted before writing anything is retried; a short write resumes with the rest.
    if (written < 0 && errno == EINTR) continue;
    // Any other error, or zero bytes written, drops the rest of the line and marks the file
    // failed.
    if (written <= 0) {
      failed_ = true;
      return;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
}

}  // namespace chiptools
