#pragma once
// The table that closes brennik-cli --all: one row per programmer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brennik::cli {

struct ProgrammerOutcome {
  std::string name;
  std::string chip;  // "" when none was identified
  int exitCode = 0;  // as a single run on it would have exited
  double seconds = 0;
  std::optional<std::uint16_t> sum;  // 16-bit sum of the chip's bytes, when the operation read them
  std::string reason;  // why it did not succeed, as a single run's closing line says ("" when it did)
};

// Columns name, chip, result, seconds, sum, aligned, and the reason of a
// failure last; "ok" or "failed (exit N)".
std::string SummaryTable(const std::vector<ProgrammerOutcome>& outcomes);

// Ok when all succeeded, else the exit code of the first that did not.
int OverallExitCode(const std::vector<ProgrammerOutcome>& outcomes);

}  // namespace brennik::cli
