#pragma once
// The run report that brennik-cli --report writes: one JSON object.
#include <string>

#include "brennik/core/operation_report.h"

namespace brennik {

enum class RunResult { Ok, Failed, Ended };

struct RunOutcome {
  RunResult result = RunResult::Ok;
  int exitCode = 0;
  double seconds = 0;
};

// The JSON text, ending in a line feed. Addresses, byte values and checksums
// are lower-case hex strings; "mismatches" is there only where a comparison
// ran, and its "list" holds at most MismatchReport::KeptLimit entries.
std::string ReportJson(const OperationReport& report, const RunOutcome& outcome);

}  // namespace brennik
