// The progress line on a real pseudo-terminal, as the console goes around it.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>

#include "vestral/platform/terminal_console.h"
#include "vestral/platform/terminal_status_line.h"

namespace vestral {
namespace {

// A raw pseudo-terminal: bytes reach the far end as written.
class RawTerminal {
 public:
  RawTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(master_, 0);
    ::grantpt(master_);
    ::unlockpt(master_);
    char name[64] = {};
    EXPECT_EQ(::ptsname_r(master_, name, sizeof name), 0);
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_GE(slave_, 0);
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
  }
  ~RawTerminal() {
    ::close(slave_);
    ::close(master_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  int fd() const { return slave_; }

  // The next `count` bytes that reached the screen.
  std::string take(std::size_t count) {
    std::string seen;
    std::array<char, 512> buffer{};
    while (seen.size() < count) {
      pollfd readable{master_, POLLIN, 0};
      if (::poll(&readable, 1, 5000) != 1) break;
      const ssize_t n = ::read(master_, buffer.data(), std::min(buffer.size(), count - seen.size()));
      if (n <= 0) break;
      seen.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return seen;
  }
  // Nothing more has reached the screen.
  bool quiet() const {
    pollfd readable{master_, POLLIN, 0};
    return ::poll(&readable, 1, 0) == 0;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(TerminalStatusLine, OutputOnTheSameTerminalGoesAroundTheLine) {
  RawTerminal terminal;
  ManualClock clock;
  TerminalConsole console(terminal.fd(), -1, terminal.fd());
  TerminalStatusLine line(clock, terminal.fd(), terminal.fd());
  console.setStatusLine(&line);
  ASSERT_TRUE(line.sharesTerminalWithOutput());

  line.show("Sending: 1/9");
  std::string expected = "\rSending: 1/9\x1b[K";
  EXPECT_EQ(terminal.take(expected.size()), expected);
  // a whole line of output: the line is erased first and put back below it
  clock.advance(TerminalStatusLine::DefaultInterval);
  console.write("echo\r\n");
  expected = "\r\x1b[K" "echo\r\n" "\rSending: 1/9\x1b[K";
  EXPECT_EQ(terminal.take(expected.size()), expected);
  // output that leaves its line open: the line goes behind it, the cursor back
  clock.advance(TerminalStatusLine::DefaultInterval);
  console.write("##");
  expected = "\r\x1b[K" "##" "\x1b" "7 Sending: 1/9\x1b[K\x1b" "8";
  EXPECT_EQ(terminal.take(expected.size()), expected);
  clock.advance(TerminalStatusLine::DefaultInterval);
  console.write("#");
  expected = "\x1b[K" "#" "\x1b" "7 Sending: 1/9\x1b[K\x1b" "8";
  EXPECT_EQ(terminal.take(expected.size()), expected);
  // a warning goes above it as well
  console.warn("vestral: note");
  expected = "\x1b[K" "vestral: note\n" "\rSending: 1/9\x1b[K";
  EXPECT_EQ(terminal.take(expected.size()), expected);
  line.clear();
  expected = "\r\x1b[K";
  EXPECT_EQ(terminal.take(expected.size()), expected);
  // no line: the output is the output alone
  console.write("done\n");
  EXPECT_EQ(terminal.take(5), "done\n");
  console.setStatusLine(nullptr);
  EXPECT_TRUE(terminal.quiet());
}

TEST(TerminalStatusLine, OutputElsewhereLeavesTheLineAlone) {
  RawTerminal terminal;
  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  {
    ManualClock clock;
    TerminalConsole console(out[1], -1, terminal.fd());
    TerminalStatusLine line(clock, terminal.fd(), out[1]);
    console.setStatusLine(&line);
    EXPECT_FALSE(line.sharesTerminalWithOutput());
    line.show("Reading flash: 0/128");
    console.write("##");
    console.write("text\n");
    line.show("Reading flash: 1/128");
    console.setStatusLine(nullptr);
  }  // the line goes with its object
  ::close(out[1]);
  const std::string expected = "\rReading flash: 0/128\x1b[K" "\rReading flash: 1/128\x1b[K" "\r\x1b[K";
  EXPECT_EQ(terminal.take(expected.size()), expected);
  EXPECT_TRUE(terminal.quiet());
  std::array<char, 64> buffer{};
  const ssize_t n = ::read(out[0], buffer.data(), buffer.size());
  EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "##text\n");
  ::close(out[0]);
}

// Byte by byte the output comes one echoed character at a time, and the
// line ends of an answer may come apart ("." CR, then LF). The line is put
// back at most once an interval while the output streams, and never over
// the output's own text: after a bare CR the cursor stands at the start of
// a line that still holds the record's echo.
TEST(TerminalStatusLine, StreamingOutputIsNeitherCoveredNorFollowedByEveryCharacter) {
  RawTerminal terminal;
  ManualClock clock;
  TerminalConsole console(terminal.fd(), -1, terminal.fd());
  TerminalStatusLine line(clock, terminal.fd(), terminal.fd());
  console.setStatusLine(&line);
  line.show("Sending: 1/9");
  std::string expected = "\rSending: 1/9\x1b[K";
  EXPECT_EQ(terminal.take(expected.size()), expected);
  // within one interval: erased once, the echo alone behind it
  const std::string echo = ":0100000055AA";
  for (const char c : echo) {
    clock.advance(Millis(1));
    console.write(std::string(1, c));
  }
  expected = "\r\x1b[K" + echo;
  EXPECT_EQ(terminal.take(expected.size()), expected);
  EXPECT_TRUE(terminal.quiet());
  // the answer's "." and CR, the interval over: the cursor is back at the
  // line's start, the echo still on it, so nothing is drawn
  clock.advance(TerminalStatusLine::DefaultInterval);
  console.write(".\r");
  EXPECT_EQ(terminal.take(2), ".\r");
  EXPECT_TRUE(terminal.quiet());
  // the LF: a line of its own
  console.write("\n");
  expected = "\n\rSending: 1/9\x1b[K";
  EXPECT_EQ(terminal.take(expected.size()), expected);
  console.setStatusLine(nullptr);
}

}  // namespace
}  // namespace vestral
