/*
 * Exercises TerminalConsole against pipes, a pseudo-terminal and /dev/full. It checks that colour
 * attributes become escape sequences, which are written only when the output is a terminal. It
 * checks that lines are read until the end of input, that a failed write sets outputFailed, and
 * that a full non-blocking pipe is waited on. Last, it checks that readLineUnlessEnding stops
 * waiting only once the stop signal is marked as ending.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <thread>

#include "vestral/core/stop_signal.h"

#include "vestral/platform/terminal_console.h"

namespace vestral {
namespace {

// Owns both pipe ends. A slot holding -1 counts as closed, so code that closes an end by hand sets
// it to -1 to keep the destructor from closing it again.
struct Pipe {
  Pipe() { EXPECT_EQ(::pipe2(fds.data(), O_CLOEXEC), 0); }
  ~Pipe() {
    for (const int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  std::string drain() {
    ::close(fds[1]);
    fds[1] = -1;
    std::string text;
    std::array<char, 256> buffer{};
    for (ssize_t n; (n = ::read(fds[0], buffer.data(), buffer.size())) > 0;) text.append(buffer.data(), static_cast<std::size_t>(n));
    return text;
  }
  std::array<int, 2> fds{-1, -1};
};

TEST(TerminalConsole, ColourTableAttributesAsEscapeSequences) {
  // -t numbers 1 to 15 give these attributes; black background throughout
  struct Case {
    unsigned attribute;
    std::string escape;
  };
  // The table swaps the red and blue bits relative to the escape codes: attribute 4 gives 31 and
  // attribute 1 gives 34. Only 0x1E sets a background other than 40.
  for (const Case& c : {Case{0, "\x1b[0;30;40m"}, Case{4, "\x1b[0;31;40m"}, Case{2, "\x1b[0;32;40m"},
                        Case{1, "\x1b[0;34;40m"}, Case{3, "\x1b[0;36;40m"}, Case{5, "\x1b[0;35;40m"},
                        Case{6, "\x1b[0;33;40m"}, Case{7, "\x1b[0;37;40m"}, Case{8, "\x1b[0;90;40m"},
                        Case{12, "\x1b[0;91;40m"}, Case{10, "\x1b[0;92;40m"}, Case{9, "\x1b[0;94;40m"},
                        Case{15, "\x1b[0;97;40m"}, Case{0x1E, "\x1b[0;93;44m"}})
    EXPECT_EQ(escapeForAttribute(c.attribute), c.escape) << c.attribute;
}

TEST(TerminalConsole, NoEscapesWhenOutputIsNoTerminal) {
  Pipe out;
  // A pipe is not a terminal, so setColour and restoreColour must add nothing to the text.
  TerminalConsole console(out.fds[1], -1);
  console.setColour(2);
  console.write("text\n");
  console.restoreColour();
  EXPECT_EQ(out.drain(), "text\n");
}

TEST(TerminalConsole, ColourOnATerminalUntilRestored) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  {
    TerminalConsole console(slave, -1);
    console.setColour(2);
    console.write("green");
    console.restoreColour();
    // The expected bytes hold a single reset, so the second call must write nothing.
    console.restoreColour();  // once only
  }
  const std::string expected = "\x1b[0;32;40mgreen\x1b[0m";
  std::string seen;
  std::array<char, 256> buffer{};
  // a pty hands the bytes over in pieces
  while (seen.size() < expected.size()) {
    pollfd readable{master, POLLIN, 0};
    // The 5000 ms poll ends the wait if bytes stop, so a short result fails the comparison instead
    // of hanging.
    if (::poll(&readable, 1, 5000) != 1) break;
    const ssize_t n = ::read(master, buffer.data(), buffer.size());
    if (n <= 0) break;
    seen.append(buffer.data(), static_cast<std::size_t>(n));
  }
  EXPECT_EQ(seen, expected);
  ::close(slave);
  ::close(master);
}

TEST(TerminalConsole, ReadsLinesUntilTheEndOfInput) {
  Pipe in;
  // Both CR LF and a bare LF end a line, and the empty middle line reads as "". The unterminated
  // "last" is still returned before nullopt.
  const std::string text = "first\r\n\nlast";
  ASSERT_EQ(::write(in.fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(in.fds[1]);
  in.fds[1] = -1;
  TerminalConsole console(-1, in.fds[0]);
  EXPECT_EQ(console.readLine(), "first");
  EXPECT_EQ(console.readLine(), "");
  EXPECT_EQ(console.readLine(), "last");
  EXPECT_EQ(console.readLine(), std::nullopt);
}

TEST(TerminalConsole, OutputThatCannotBeWrittenIsAFailure) {
  // Every write to /dev/full fails, so outputFailed turns true after the first write.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  TerminalConsole console(full, STDIN_FILENO);
  EXPECT_FALSE(console.outputFailed());
  console.write("lost");
  EXPECT_TRUE(console.outputFailed());
  ::close(full);
}

TEST(TerminalConsole, AFullNonBlockingOutputIsWaitedOut) {
  Pipe pipe;
  // With O_NONBLOCK, a write beyond the pipe's space fails at once. The full count arrives only if
  // the console waits and writes again while the thread drains the pipe.
  ASSERT_EQ(::fcntl(pipe.fds[1], F_SETFL, O_NONBLOCK), 0);
  const std::string text(256 * 1024, 'x');  // more than the pipe holds
  std::string received;
  std::thread reader([&] {
    std::array<char, 4096> buffer{};
    while (received.size() < text.size()) {
      const ssize_t n = ::read(pipe.fds[0], buffer.data(), buffer.size());
      if (n <= 0) break;
      received.append(buffer.data(), static_cast<std::size_t>(n));
    }
  });
  TerminalConsole console(pipe.fds[1], STDIN_FILENO);
  console.write(text);
  reader.join();
  EXPECT_FALSE(console.outputFailed());
  EXPECT_EQ(received.size(), text.size());
}

TEST(TerminalConsole, TheClosingPromptEndsForAnEndingRunOnly) {
  Pipe input;
  Pipe output;
  // The input pipe stays open, so the second call would block if it waited for a line.
  TerminalConsole console(output.fds[1], input.fds[0]);
  StopSignal stop;
  stop.raise();  // a Ctrl-C earlier in the run: the prompt still waits for its line
  ASSERT_EQ(::write(input.fds[1], "go\n", 3), 3);
  EXPECT_EQ(console.readLineUnlessEnding(stop), "go");
  stop.raiseEnding();  // SIGTERM: no waiting, even with input still open
  EXPECT_EQ(console.readLineUnlessEnding(stop), std::nullopt);
}

}  // namespace
}  // namespace vestral
