#include "vestral/platform/terminal_console.h"

#include "vestral/platform/terminal_status_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vestral {
namespace {

// Console bits (1 blue, 2 green, 4 red) to the ANSI colour index (1 red,
// 2 green, 4 blue).
unsigned ansiIndex(unsigned nibble) {
  return ((nibble & 4u) ? 1u : 0u) | ((nibble & 2u) ? 2u : 0u) | ((nibble & 1u) ? 4u : 0u);
}

}  // namespace

std::string escapeForAttribute(unsigned attribute) {
  const unsigned foreground = attribute & 0x0Fu;
  const unsigned background = (attribute >> 4) & 0x0Fu;
  const unsigned fg = ((foreground & 8u) ? 90u : 30u) + ansiIndex(foreground);
  const unsigned bg = ((background & 8u) ? 100u : 40u) + ansiIndex(background);
  return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

TerminalConsole::TerminalConsole(int outputFd, int inputFd, int errorFd)
    : outputFd_(outputFd), inputFd_(inputFd), errorFd_(errorFd) {}

void TerminalConsole::write(std::string_view text) {
  if (outputError_ != 0) return;
  if (statusLine_ != nullptr) statusLine_->beforeOutput();
  const std::string_view whole = text;
  while (!text.empty()) {
    const ssize_t count = ::write(outputFd_, text.data(), text.size());
    if (count >= 0) {
      text.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking output (set so by whoever shares it): wait until it
      // takes more instead of losing the text.
      pollfd out{outputFd_, POLLOUT, 0};
      if (::poll(&out, 1, -1) >= 0 || errno == EINTR) continue;
    }
    outputError_ = errno;
    writeError("Vestral ERROR: Cannot write to the standard output: " + std::string(std::strerror(outputError_)) +
               "\n");
    return;
  }
  if (statusLine_ != nullptr) statusLine_->afterOutput(whole);
}

void TerminalConsole::warn(std::string_view line) {
  std::string text(line);
  text += '\n';
  writeError(text);
}

void TerminalConsole::writeError(std::string_view text) {
  if (statusLine_ != nullptr) {
    statusLine_->writeAbove(text);
    return;
  }
  while (!text.empty()) {
    const ssize_t count = ::write(errorFd_, text.data(), text.size());
    if (count >= 0) text.remove_prefix(static_cast<std::size_t>(count));
    else if (errno != EINTR) return;  // nowhere left to say it
  }
}

std::optional<std::string> TerminalConsole::readLine() {
  std::string line;
  char c = 0;
  while (true) {
    const ssize_t count = ::read(inputFd_, &c, 1);
    if (count <= 0) {
      if (count < 0 && errno != EINTR) return std::nullopt;
      if (count == 0 && !line.empty()) return line;
      return std::nullopt;
    }
    if (c == '\n') break;
    line += c;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> TerminalConsole::readLineUnlessStopped(const StopSignal& stop) {
  // Wait on the input and the stop descriptor together, so a stop raised
  // just before the wait is seen as well as one raised during it.
  pollfd fds[2] = {{inputFd_, POLLIN, 0}, {stop.fd(), POLLIN, 0}};
  while (!stop.raised()) {
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (stop.raised()) break;
    if (ready > 0 && fds[0].revents != 0) return readLine();
  }
  return std::nullopt;
}

std::optional<std::string> TerminalConsole::readLineUnlessEnding(const StopSignal& stop) {
  // An ending run is seen however close to the wait it came. Any other
  // signal during the wait (Ctrl-C) ends it as it ends readLine.
  pollfd fds[2] = {{inputFd_, POLLIN, 0}, {stop.endingFd(), POLLIN, 0}};
  if (stop.ending()) return std::nullopt;
  const int ready = ::poll(fds, 2, -1);
  if (ready <= 0 || fds[1].revents != 0 || stop.ending()) return std::nullopt;
  return readLine();
}

void TerminalConsole::setColour(unsigned attribute) {
  if (!::isatty(outputFd_)) return;
  write(escapeForAttribute(attribute));
  colourShown_ = true;
}

void TerminalConsole::restoreColour() {
  if (!colourShown_) return;
  write("\x1b[0m");
  colourShown_ = false;
}

}  // namespace vestral
