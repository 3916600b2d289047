#include "vestral/platform/terminal_status_line.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace vestral {
namespace {

constexpr std::string_view EraseLine = "\r\x1b[K";    // back to the line's start, clear it
constexpr std::string_view EraseToEnd = "\x1b[K";     // clear from the cursor on
constexpr std::string_view SaveCursor = "\x1b" "7";
constexpr std::string_view RestoreCursor = "\x1b" "8";
// Behind open output the line needs this much room, or it is left out.
constexpr unsigned LeastRoom = 12;

bool sameTerminal(int a, int b) {
  struct stat first {}, second {};
  return ::isatty(a) != 0 && ::isatty(b) != 0 && ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

}  // namespace

TerminalStatusLine::TerminalStatusLine(Clock& clock, int fd, int outputFd, Millis interval)
    : clock_(clock), interval_(interval), fd_(fd), shared_(sameTerminal(fd, outputFd)) {
  width_ = readWidth();
}

TerminalStatusLine::~TerminalStatusLine() { clear(); }

unsigned TerminalStatusLine::readWidth() const {
  winsize size{};
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col >= LeastRoom) return size.ws_col;
  return 80;
}

void TerminalStatusLine::show(std::string_view text) {
  text_.assign(text);
  width_ = readWidth();  // the window may have changed size since
  draw();
}

void TerminalStatusLine::clear() {
  erase();
  text_.clear();
}

void TerminalStatusLine::beforeOutput() {
  if (shared_) erase();
}

void TerminalStatusLine::afterOutput(std::string_view text) {
  if (!shared_) return;
  follow(text);
  // Put back once the interval has passed since it was last drawn; until
  // then the output goes on without it.
  if (!text_.empty() && (!everDrawn_ || clock_.now() - lastDrawn_ >= interval_)) draw();
}

void TerminalStatusLine::writeAbove(std::string_view text) {
  erase();
  put(text);
  if (shared_) follow(text);
  if (!text_.empty()) draw();
}

// Where the cursor stands after `text`: line ends and carriage returns go
// back to the start, escape sequences take no room, a full line waits at
// its end until the next character wraps it.
void TerminalStatusLine::follow(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (escape_ == Escape::Started) {
      escape_ = c == '[' ? Escape::Sequence : Escape::None;
      continue;
    }
    if (escape_ == Escape::Sequence) {
      if (byte >= 0x40 && byte <= 0x7E) escape_ = Escape::None;
      continue;
    }
    if (c == '\x1b') {
      escape_ = Escape::Started;
    } else if (c == '\n') {
      column_ = 0;
      lineEnd_ = 0;
    } else if (c == '\r') {
      column_ = 0;  // the line keeps its text
    } else if (c == '\b') {
      column_ = column_ > 0 ? column_ - 1 : 0;
    } else if (c == '\t') {
      column_ = column_ >= width_ ? 8 : std::min(width_, (column_ / 8 + 1) * 8);
    } else if (byte >= 0x20 && byte != 0x7F && (byte & 0xC0) != 0x80) {
      if (column_ >= width_) {
        column_ = 1;  // wrapped onto a line of its own
        lineEnd_ = 0;
      } else {
        ++column_;
      }
    }
    lineEnd_ = std::max(lineEnd_, column_);
  }
}

void TerminalStatusLine::draw() {
  if (text_.empty() || broken_) return;
  // The cursor inside the output's text (a bare CR, a backspace): any line
  // drawn there would cover that text.
  if (shared_ && column_ < lineEnd_) {
    erase();
    return;
  }
  const unsigned column = shared_ ? column_ : 0;
  std::string bytes;
  if (column == 0) {
    // On a line of its own: from the start, the cursor left behind it.
    bytes.reserve(text_.size() + 8);
    bytes += '\r';
    bytes.append(text_, 0, std::min<std::size_t>(text_.size(), width_ - 1));
    bytes += EraseToEnd;
    drawnInline_ = false;
  } else {
    // Behind output whose line is still open: the cursor goes back to
    // where the output will go on.
    if (column + LeastRoom > width_) {
      erase();
      return;
    }
    bytes += SaveCursor;
    bytes += ' ';
    bytes.append(text_, 0, std::min<std::size_t>(text_.size(), width_ - column - 2));
    bytes += EraseToEnd;
    bytes += RestoreCursor;
    drawnInline_ = true;
  }
  put(bytes);
  drawn_ = !broken_;
  lastDrawn_ = clock_.now();
  everDrawn_ = true;
}

void TerminalStatusLine::erase() {
  if (!drawn_) return;
  put(drawnInline_ ? EraseToEnd : EraseLine);
  drawn_ = false;
}

void TerminalStatusLine::put(std::string_view bytes) {
  while (!bytes.empty() && !broken_) {
    const ssize_t count = ::write(fd_, bytes.data(), bytes.size());
    if (count >= 0) bytes.remove_prefix(static_cast<std::size_t>(count));
    else if (errno != EINTR) broken_ = true;  // a line nobody sees is no loss
  }
}

}  // namespace vestral
