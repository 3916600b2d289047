/*
 * Starts the boot-loader emulator with its stdout on a pipe and stderr on a log file, reads its
 * first line to learn the pseudo-terminal path, and stops it again. The constructor throws, after
 * stopping the child, when no usable first line comes within 5 seconds. kill can be called early;
 * it clears pid_, so the destructor's second call does nothing.
 */
#include "reliability/loader_emulator_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "reliability/child_process.h"

namespace reliability {
namespace {

// Polls every 2 ms; true once waitpid has collected the child, false when the time runs out.
bool reap(pid_t pid, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace

LoaderEmulatorProcess::LoaderEmulatorProcess(const std::string& program, const std::vector<std::string>& options,
                                             const std::filesystem::path& logFile) {
  argv_.push_back(program);
  argv_.insert(argv_.end(), options.begin(), options.end());
  std::vector<char*> argv;
  // The pointers come from the argv_ member, so they stay valid through fork and execv.
  for (auto& arg : argv_) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  // If the log cannot be opened, the child keeps the parent's stderr.
  const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    if (log >= 0) ::dup2(log, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  if (log >= 0) ::close(log);
  stdoutFd_ = fds[0];
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The first line names the pty; it comes at once.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string line;
  // Reads until a newline arrives or 5 seconds pass; poll timeouts retry, while end-of-file or a
  // read error stops.
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{stdoutFd_, POLLIN, 0};
    if (::poll(&fd, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(stdoutFd_, buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  if (line.find('\n') == std::string::npos) {
    kill();
    throw std::runtime_error("the emulator named no port: " + commandLine());
  }
  // "boot-loader emulator on PATH: vestral -c PATH ...": the path.
  line.resize(line.find('\n'));
  const std::size_t on = line.find(" on ");
  const std::size_t colon = on == std::string::npos ? std::string::npos : line.find(':', on);
  if (colon == std::string::npos) {
    kill();
    throw std::runtime_error("the emulator's first line names no port: " + line);
  }
  // The path lies between " on " and the next colon: "boot-loader emulator on /dev/pts/3: ..."
  // gives "/dev/pts/3".
  port_ = line.substr(on + 4, colon - on - 4);
}

LoaderEmulatorProcess::~LoaderEmulatorProcess() {
  kill();
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

// SIGTERM with up to 3 seconds to end, then SIGKILL with another 3; pid_ is cleared afterwards
// either way.
bool LoaderEmulatorProcess::kill() {
  if (pid_ <= 0) return true;
  ::kill(pid_, SIGTERM);
  if (!reap(pid_, std::chrono::seconds(3))) {
    ::kill(pid_, SIGKILL);
    reap(pid_, std::chrono::seconds(3));
  }
  pid_ = -1;
  return true;
}

std::string LoaderEmulatorProcess::commandLine() const { return CommandLine(argv_); }

}  // namespace reliability
