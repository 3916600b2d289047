#pragma once
// Runs one program as a child with its standard streams on pipes, under a
// hard time bound: the matrix rows and the file test see exactly what a user
// at a terminal would see, and a hang becomes a failed row instead of a stuck
// test run.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace reliability {

struct OutputTrigger {
  std::string text;              // when this appears in stdout or stderr ...
  std::function<void(pid_t)> act;  // ... this runs once, with the child's pid
  bool closeInput = false;         // ... and stdin is closed then
  bool closeOutput = false;        // ... and the reading end of stdout is closed then (as `| head` does)
};

struct RunSpec {
  std::vector<std::string> argv;
  std::filesystem::path workDir;               // empty: the current one
  std::vector<std::string> extraEnvironment;   // "NAME=value", added to ours
  std::string input;                           // written to stdin ...
  bool closeInput = true;                      // ... which is then closed (EOF)
  std::chrono::milliseconds bound{15000};      // killed with SIGKILL beyond this
  std::optional<unsigned long> fileSizeLimit;  // RLIMIT_FSIZE; SIGXFSZ keeps its default (it kills) ...
  bool ignoreFileSizeSignal = false;           // ... unless this asks to ignore it
  std::vector<OutputTrigger> triggers;
  // Standard error on a pseudo-terminal (raw: its bytes arrive as written)
  // instead of a pipe, for programs that behave differently on a terminal;
  // RunResult::err collects it all the same.
  bool errorOnTerminal = false;
  // With errorOnTerminal: standard output on that terminal as well, both
  // streams interleaved as a user sees them (all in RunResult::err).
  bool outputOnTerminal = false;
  // Signals the program starts with set to be ignored, as nohup sets SIGHUP.
  std::vector<int> ignoredSignals;
  // Run as this user and group (no other groups): needs a caller that is root.
  std::optional<std::pair<uid_t, gid_t>> runAs;
};

struct RunResult {
  int exitCode = -1;     // -1 when ended by a signal
  int endSignal = 0;     // the signal that ended it, 0 when it exited
  bool overran = false;  // killed at the bound
  std::chrono::milliseconds elapsed{0};
  std::string out;
  std::string err;

  // The last `count` non-empty lines of stdout, joined by '\n'.
  std::string lastLines(std::size_t count) const;
  std::string describe() const;
};

RunResult Run(const RunSpec& spec);

// One shell-like line that runs the spec again by hand.
std::string CommandLine(const std::vector<std::string>& argv);

}  // namespace reliability
