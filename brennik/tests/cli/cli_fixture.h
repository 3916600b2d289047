#pragma once
// brennik-cli run as a program in a scratch directory: its exit code, what it
// wrote on standard output and error, and the files it leaves.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

extern char** environ;

struct CliRun {
  int exitCode = -1;  // -1 when it did not exit by itself
  int endSignal = 0;  // the signal that ended it, if one did
  std::string out;
  std::string err;
};

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CliTest : public ::testing::Test {
 protected:
  // `args` reach the shell as written: the caller quotes them.
  CliRun run(const std::string& args) {
    CliRun result;
    std::FILE* pipe = ::popen(command(args).c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    finish(::pclose(pipe), result);
    return result;
  }

  // Runs it and sends it `signal` as soon as what it has printed so far
  // satisfies `ready`; `signalled` tells whether it was ever sent.
  CliRun runAndSignal(const std::string& args, int signal, const std::function<bool(const std::string& out)>& ready,
                      bool& signalled) {
    signalled = false;
    CliRun result;
    int out[2];
    if (::pipe(out) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string text = command(args);
    const char* argv[] = {"/bin/sh", "-c", text.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      ::close(out[0]);
      return result;
    }
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) {
      result.out.append(buffer, static_cast<std::size_t>(n));
      if (!signalled && ready(result.out)) {
        ::kill(pid, signal);
        signalled = true;
      }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    finish(status, result);
    return result;
  }

  std::string contents(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  // Standard error after the line that names the table found (which must be
  // there), and after the one naming the emulated chip, where there is one, in either language.
  static std::string afterTableLine(const std::string& err) {
    EXPECT_TRUE(err.starts_with("brennik-cli: таблица чипов ") || err.starts_with("brennik-cli: chip table ")) << err;
    const auto end = err.find('\n');
    if (end == std::string::npos) return {};
    const std::string rest = err.substr(end + 1);
    if (!rest.starts_with(EmulatorLine) && !rest.starts_with(EmulatorLineInEnglish)) return rest;
    const auto emulatorEnd = rest.find('\n');
    return emulatorEnd == std::string::npos ? std::string() : rest.substr(emulatorEnd + 1);
  }
  static constexpr const char* EmulatorLine = "brennik-cli: эмулятор программатора: в панели ";
  static constexpr const char* EmulatorLineInEnglish = "brennik-cli: the programmer emulator: in the socket ";
  // A chip image that differs at every address; `seed` makes another one.
  static std::string image(std::size_t size, int seed = 0) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13 + static_cast<std::size_t>(seed)) ^ (i >> 8));
    return bytes;
  }
  // The summary row of one programmer after a run with --all.
  static std::string summaryRow(const CliRun& run, const std::string& name) {
    for (const std::string& line : linesOf(run.out))
      if (line.starts_with(name + " ")) return line;
    return {};
  }

  testsupport::TempDir dir;
  // Put before the arguments of every run (a fixture's own --chips, say).
  std::string leadingArgs;
  // Set: runAndSignal watches standard error (the log under --json) and
  // standard output goes to a file, read into `out` at the end.
  bool watchErr = false;
  // Set: the program gets this environment alone ("NAME=value ...", as the
  // shell reads it) beside PATH, HOME and XDG_DATA_HOME, so that nothing of the
  // caller's (its locale above all) reaches it. The sanitizers' options pass.
  std::optional<std::string> cleanEnvironment;
  // Put before the program (a command that runs it as another user, say).
  std::string launcher;

 private:
  // The user's own data folder is kept out: only the scratch one is looked in.
  std::string command(const std::string& args) const {
    std::string start = "export XDG_DATA_HOME='" + (dir / "xdg").string() + "' && exec ";
    if (cleanEnvironment) {
      start = "exec env -i PATH=/usr/bin:/bin HOME='" + dir.path().string() + "' XDG_DATA_HOME='" +
              (dir / "xdg").string() + "'";
      for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) start += std::string(" ") + name + "='" + value + "'";
      start += " " + *cleanEnvironment + " ";
    }
    const std::string streams = watchErr ? " 2>&1 >'" + (dir / "stdout.txt").string() + "'"
                                         : " 2>'" + (dir / "stderr.txt").string() + "'";
    return "cd '" + dir.path().string() + "' && " + start + (launcher.empty() ? "" : launcher + " ") + "'" BRENNIK_CLI "' " +
           (leadingArgs.empty() ? std::string() : leadingArgs + " ") + args + streams;
  }
  void finish(int status, CliRun& result) const {
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (watchErr) {
      result.err = std::move(result.out);
      result.out = contents("stdout.txt");
    } else {
      result.err = contents("stderr.txt");
    }
  }
};
