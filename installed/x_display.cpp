/*
 * Starts a private Xvfb server for the lifetime of an XDisplay and reads the window tree of its
 * root through xwininfo. The constructor blocks until Xvfb reports its display number through
 * -displayfd, or for up to 15 s. awaitWindow polls windowTree every 50 ms until the caption
 * appears or the bound runs out. The destructor signals the server's whole process group and reaps
 * it.
 */
#include "installed/x_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

namespace installed {
namespace {

// Neither Xvfb nor xwininfo is the program under test: they run without
// umockdev's preload library.
constexpr const char* CleanEnvironment = "env -u LD_PRELOAD -u UMOCKDEV_DIR ";

}  // namespace

XDisplay::XDisplay() {
  int fds[2];
  // In the child, dup2 onto 3 leaves a copy that stays open across exec. If the write end already
  // is 3, its close-on-exec flag is cleared instead, because dup2 of a descriptor onto itself
  // changes nothing.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Only async-signal-safe calls between fork and exec: everything is made first.
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // -displayfd: Xvfb writes the display number on descriptor 3.
    if (fds[1] == 3) ::fcntl(3, F_SETFD, 0);
    else ::dup2(fds[1], 3);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::setpgid(0, 0);
    // The process group made just above lets the failure path and the destructor signal everything
    // through -pid_.
    const char* argv[] = {"/usr/bin/env", "-u", "LD_PRELOAD", "-u", "UMOCKDEV_DIR", "Xvfb", "-displayfd", "3",
                          "-nolisten", "tcp", "-screen", "0", "1024x768x24", nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  ::close(fds[1]);
  std::string number;
  pollfd wait{fds[0], POLLIN, 0};
  char buffer[16];
  // Stops when a newline ends the number, when the pipe closes, or when 15 s pass with nothing to
  // read. For example, "99\n" becomes the name ":99".
  while (::poll(&wait, 1, 15000) > 0) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
    if (number.find('\n') != std::string::npos) break;
  }
  ::close(fds[0]);
  while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
  if (number.empty()) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
  }
  name_ = ":" + number;
}

XDisplay::~XDisplay() {
  ::kill(-pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

std::string XDisplay::windowTree() const {
  const std::string command = std::string(CleanEnvironment) + "LC_ALL=C.UTF-8 xwininfo -display " + name_ +
                              " -root -tree 2>&1";
  std::string text;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

bool XDisplay::awaitWindow(const std::string& caption, std::chrono::milliseconds bound) const {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (windowTree().find(caption) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace installed
