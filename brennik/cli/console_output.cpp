/*
 * Writes text either to a stdio FILE, flushed after each write, or to a raw descriptor, looping on
 * partial writes, signal interruptions and a full non-blocking descriptor. A failure is sticky:
 * later writes return false at once, so the failure listener is called at most once.
 */
#include "brennik/cli/console_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace brennik::cli {

bool ConsoleOutput::write(std::string_view text) {
  if (failed_) return false;
  if (file_ != nullptr) {
    if (std::fwrite(text.data(), 1, text.size(), file_) == text.size() && std::fflush(file_) == 0) return true;
    failed_ = true;
    if (onFailure_) onFailure_();
    return false;
  }
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the descriptor non-blocking: wait until it takes more.
      pollfd ready{fd_, POLLOUT, 0};
      // Waits with no timeout; a poll failure other than EINTR falls through to the failure below.
      if (::poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    failed_ = true;
    if (onFailure_) onFailure_();
    return false;
  }
  return true;
}

}  // namespace brennik::cli
