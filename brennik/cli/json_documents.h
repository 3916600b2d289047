#pragma once
// brennik-cli --json: the one JSON document a run writes on standard output.
// Keys are stable (man brennik-cli lists them); a missing value is null.
#include <string>
#include <vector>

#include "brennik/cli/run_summary.h"

namespace brennik::cli {

// One programmer of --list.
struct ListedProgrammer {
  std::string name;
  std::string manufacturer;
  std::string product;
  std::string serial;
  bool accessDenied = false;
};

// {"programmers": [{"name", "manufacturer", "product", "serial", "access_denied"}], "exit_code", "reason"}
std::string ProgrammerListJson(const std::vector<ListedProgrammer>& programmers, int exitCode,
                               const std::string& reason);

// Every document carries "exit_code" and "reason"; a reason is null only on
// success. Numbers are written in the C locale's form whatever the user's.

// A single run: the report object (ReportJson) with "reason" added.
std::string RunJson(const std::string& reportJson, const std::string& reason);

// --all: {"operation", "programmers": [{"name", "chip", "result", "exit_code",
// "seconds", "sum", "reason"}], "exit_code", "reason"}. Without a `reason`
// of its own, a run that failed gives the first failed programmer's
// ("emu-2: ..."), the one whose exit code the run ends with.
std::string SummaryJson(const std::string& operation, const std::vector<ProgrammerOutcome>& outcomes, int exitCode,
                        const std::string& reason);

// A text, or null when empty.
std::string TextOrNull(const std::string& text);

}  // namespace brennik::cli
