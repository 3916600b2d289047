/*
 * Builds the run report as one JSON object by joining strings. It writes the operation, then the
 * chip or null, then the outcome's result, exit code and seconds. Next come the three checksums,
 * or three nulls, and, only when the report holds a comparison, a mismatches object with its
 * counts and kept entries. Text values go through chiptools::json::Quote.
 */
#include "brennik/core/report_json.h"

#include <cstdio>

#include "common/json_line.h"

namespace brennik {
namespace {

// The same string literals as the transcripts' lines.
std::string quoted(std::string_view text) { return chiptools::json::Quote(text); }

// Numbers are written as quoted hex strings, not JSON numbers, with `digits` passed to LowerHex: 4
// for the 16-bit sum, 8 for the CRC, 5 for addresses, 2 for bytes.
std::string hexText(std::uint64_t value, int digits) { return quoted(LowerHex(value, digits)); }

const char* resultName(RunResult result) {
  switch (result) {
    case RunResult::Ok: return "ok";
    case RunResult::Failed: return "failed";
    case RunResult::Ended: return "ended";
  }
  // Reached only for a value outside the three enumerators, which is then reported as failed.
  return "failed";
}

}  // namespace

std::string ReportJson(const OperationReport& report, const RunOutcome& outcome) {
  std::string json = "{\"operation\": " + quoted(report.operation) + ", \"chip\": ";
  if (report.chip) {
    json += "{\"code\": " + quoted(report.chip->code) + ", \"name\": " + quoted(report.chip->name) +
            ", \"size\": " + std::to_string(report.chip->size) + "}";
  } else {
    json += "null";
  }
  // Seconds get three decimals, so 1.5 prints as 1.500.
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", outcome.seconds);
  json += std::string(", \"result\": \"") + resultName(outcome.result) + "\", \"exit_code\": " +
          std::to_string(outcome.exitCode) + ", \"seconds\": " + seconds;
  if (report.checksums) {
    json += ", \"checksum16\": " + hexText(report.checksums->sum16(), 4) +
            ", \"crc32\": " + hexText(report.checksums->crc32(), 8) +
            ", \"sha256\": " + quoted(LowerHex(report.checksums->sha256()));
  } else {
    json += ", \"checksum16\": null, \"crc32\": null, \"sha256\": null";
  }
  if (report.mismatches) {
    const MismatchReport& m = *report.mismatches;
    // A report with no first or last mismatch address gives null for that field.
    json += ", \"mismatches\": {\"count\": " + std::to_string(m.count()) + ", \"first\": " +
            (m.first() ? hexText(*m.first(), 5) : "null") + ", \"last\": " + (m.last() ? hexText(*m.last(), 5) : "null") +
            ", \"not_programmed_bits\": " + std::to_string(m.notProgrammedBits()) +
            ", \"not_erased_bits\": " + std::to_string(m.notErasedBits()) + ", \"list\": [";
    // A separator goes before every entry except the first, so an empty kept list gives [].
    bool firstEntry = true;
    for (const Mismatch& entry : m.kept()) {
      if (!firstEntry) json += ", ";
      firstEntry = false;
      json += "{\"address\": " + hexText(entry.address, 5) + ", \"wrote\": " + hexText(entry.wrote, 2) +
              ", \"read\": " + hexText(entry.read, 2) + "}";
    }
    json += "]}";
  }
  return json + "}\n";
}

}  // namespace brennik
