#include "vestral/platform/terminal_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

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

TerminalConsole::TerminalConsole(int outputFd, int inputFd) : outputFd_(outputFd), inputFd_(inputFd) {}

void TerminalConsole::write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = ::write(outputFd_, text.data(), text.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report to
    }
    text.remove_prefix(static_cast<std::size_t>(count));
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
