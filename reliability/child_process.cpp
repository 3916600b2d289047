/*
 * Runs one program as a child with its standard streams on pipes (standard error, and optionally
 * standard output, on a raw pseudo-terminal instead), collects what it prints under a deadline,
 * and reports how it ended. Run builds the environment and argv before fork, then execChild sets
 * up the streams, process group, directory, identity, limits and signal dispositions and execs.
 * The parent closes its copies of the child's ends, polls both output streams until both close or
 * time runs out, fires output triggers on the way, then reaps the child. Fd and Pipe own
 * descriptors, so a throw part-way still closes them.
 */
#include "reliability/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

extern char** environ;

namespace reliability {
namespace {

// Owns one descriptor; a moved-from Fd holds -1, so exactly one object closes it.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read, write;
};

Pipe makePipe() {
  int fds[2];
  // O_CLOEXEC keeps every pipe end out of the child except the ones dup2 places on 0-2, so a stray
  // write end cannot hold a pipe open and hide its end-of-file.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// A pseudo-terminal as a pipe: the far end (read) and the terminal (write).
// Raw, so that the program's bytes come through unchanged. Once the program
// has gone, reading the far end fails (EIO) as a pipe reads its end.
Pipe makeTerminal() {
  // O_NOCTTY keeps the test process from taking this terminal as its controlling terminal.
  Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0)
    throw std::runtime_error("no pseudo-terminal");
  char name[64];
  if (::ptsname_r(master.get(), name, sizeof name) != 0) throw std::runtime_error("no pseudo-terminal");
  Fd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  termios raw{};
  if (slave.get() < 0 || ::tcgetattr(slave.get(), &raw) != 0) throw std::runtime_error("no pseudo-terminal");
  ::cfmakeraw(&raw);
  ::tcsetattr(slave.get(), TCSANOW, &raw);
  return Pipe{std::move(master), std::move(slave)};
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void execChild(const RunSpec& spec, char* const* argv, char* const* envp, int in, int out, int err) {
  ::dup2(in, STDIN_FILENO);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  ::setpgid(0, 0);
  // Setup failures exit 126 and a failed execve exits 127, so a row can tell them apart from the
  // program's own codes.
  if (!spec.workDir.empty() && ::chdir(spec.workDir.c_str()) != 0) ::_exit(126);
  // Groups and gid are dropped before the uid, because after setuid the process may no longer
  // change them.
  if (spec.runAs && (::setgroups(0, nullptr) != 0 || ::setgid(spec.runAs->second) != 0 ||
                     ::setuid(spec.runAs->first) != 0))
    ::_exit(126);
  if (spec.fileSizeLimit) {
    ::signal(SIGXFSZ, spec.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
    // Soft and hard limits are both set, so the child cannot raise its own limit.
    const rlimit limit{*spec.fileSizeLimit, *spec.fileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // A row that ends the program with SIGQUIT must not leave a core file among the user's.
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  ::signal(SIGPIPE, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  // The resets above matter because ignored dispositions survive exec, and the parent ignores
  // SIGPIPE from its first Run onward; the listed signals are then ignored and stay so across
  // exec.
  for (const int signal : spec.ignoredSignals) ::signal(signal, SIG_IGN);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

}  // namespace

// Trailing carriage returns and spaces are stripped and blank lines skipped, so "a\r\n\nb \n" with
// count 1 gives "b".
std::string RunResult::lastLines(std::size_t count) const {
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  std::string joined;
  // The start index is clamped at 0 when there are fewer lines than asked for.
  for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
    if (!joined.empty()) joined += '\n';
    joined += lines[i];
  }
  return joined;
}

std::string RunResult::describe() const {
  std::ostringstream text;
  text << (overran ? "OVERRAN and killed" : endSignal ? "ended by signal " + std::to_string(endSignal)
                                                      : "exit code " + std::to_string(exitCode))
       << " after " << elapsed.count() << " ms\n--- stdout ---\n"
       << out << "\n--- stderr ---\n"
       << err << "\n";
  return text.str();
}

// Arguments with no blank, quote, dollar or backslash go bare; others, and an empty one, are
// single-quoted with each quote written as '\'', so it's becomes 'it'\''s'.
std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& arg : argv) {
    if (!line.empty()) line += ' ';
    if (!arg.empty() && arg.find_first_of(" \t'\"$\\") == std::string::npos) {
      line += arg;
    } else {
      line += '\'';
      for (char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
      line += '\'';
    }
  }
  return line;
}

RunResult Run(const RunSpec& spec) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  for (const auto& extra : spec.extraEnvironment) {
    // The name keeps its '=', so "TMPDIR=x" replaces only TMPDIR and not a variable whose name
    // merely starts the same.
    const auto name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name); });
    environment.push_back(extra);
  }
  // All pointers are made before fork, since the child may only make async-signal-safe calls; they
  // point into strings that outlive the exec.
  std::vector<char*> argv, envp;
  for (const auto& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  Pipe in = makePipe(), out = makePipe(), err = spec.errorOnTerminal ? makeTerminal() : makePipe();
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // With both on the terminal, stdout goes to the same terminal as stderr and is collected in err.
  const bool shared = spec.errorOnTerminal && spec.outputOnTerminal;
  if (pid == 0)
    execChild(spec, argv.data(), envp.data(), in.read.get(), shared ? err.write.get() : out.write.get(), err.write.get());
  // Without closing the child's ends here, the parent would hold them open and never read
  // end-of-file.
  in.read.reset();
  out.write.reset();
  err.write.reset();

  RunResult result;
  // The input is small: it fits the pipe, so writing it cannot block.
  ::signal(SIGPIPE, SIG_IGN);
  if (!spec.input.empty()) {
    [[maybe_unused]] const ssize_t written = ::write(in.write.get(), spec.input.data(), spec.input.size());
  }
  // With closeInput false, stdin stays open until a trigger closes it or Run returns.
  if (spec.closeInput) in.write.reset();

  std::vector<bool> fired(spec.triggers.size(), false);
  const auto deadline = start + spec.bound;
  bool outOpen = true, errOpen = true;
  while (outOpen || errOpen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The whole group goes first (setpgid made the child its leader), then the pid itself in case
    // it had not yet reached setpgid.
    if (left.count() <= 0) {
      result.overran = true;
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      break;
    }
    std::array<pollfd, 2> fds{pollfd{outOpen ? out.read.get() : -1, POLLIN, 0},
                              pollfd{errOpen ? err.read.get() : -1, POLLIN, 0}};
    // Waking at least every 100 ms keeps the deadline checked; a closed stream is passed as -1,
    // which poll skips.
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(std::min<long>(left.count(), 100)));
    if (ready < 0 && errno != EINTR) break;
    char buffer[4096];
    if (outOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      // A read of 0 or an error (EIO on the pseudo-terminal once the child has gone) marks the
      // stream closed.
      const ssize_t n = ::read(out.read.get(), buffer, sizeof buffer);
      if (n > 0) result.out.append(buffer, static_cast<std::size_t>(n));
      else outOpen = false;
    }
    if (errOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t n = ::read(err.read.get(), buffer, sizeof buffer);
      if (n > 0) result.err.append(buffer, static_cast<std::size_t>(n));
      else errOpen = false;
    }
    // Triggers search all output so far, so text split across two reads still matches; each fires
    // at most once.
    for (std::size_t i = 0; i < spec.triggers.size(); ++i) {
      const auto& trigger = spec.triggers[i];
      if (!fired[i] && (result.out.find(trigger.text) != std::string::npos ||
                        result.err.find(trigger.text) != std::string::npos)) {
        fired[i] = true;
        if (trigger.act) trigger.act(pid);
        if (trigger.closeInput) in.write.reset();
        // Closing the reading end makes the child's next write to stdout fail or raise SIGPIPE, as
        // with a pipe into head.
        if (trigger.closeOutput && outOpen) {
          out.read.reset();
          outOpen = false;
        }
      }
    }
  }
  // Streams closed: the child is ending (or was killed); wait for it within the bound.
  int status = 0;
  // Polled every 5 ms; past the deadline only the child itself is killed, once, and the loop keeps
  // waiting until it is reaped.
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() >= deadline && !result.overran) {
      result.overran = true;
      ::kill(pid, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // exitCode stays -1 when the child ended by a signal.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.endSignal = WTERMSIG(status);
  return result;
}

}  // namespace reliability
