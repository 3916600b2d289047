/*
 * Builds the --json documents by string concatenation. Texts are quoted with Quote and an empty
 * text becomes null, and each document ends with exit_code, reason and a newline.
 */
#include "brennik/cli/json_documents.h"

#include <cstdio>

#include "brennik/core/exit_codes.h"
#include "common/json_line.h"

namespace brennik::cli {
namespace {

using chiptools::json::Quote;

// Ok maps to "ok" and OperationFailed to "failed"; every other exit code maps to "ended".
const char* resultName(int exitCode) {
  if (exitCode == exit_code::Ok) return "ok";
  return exitCode == exit_code::OperationFailed ? "failed" : "ended";
}

}  // namespace

std::string TextOrNull(const std::string& text) { return text.empty() ? "null" : Quote(text); }

std::string ProgrammerListJson(const std::vector<ListedProgrammer>& programmers, int exitCode,
                               const std::string& reason) {
  std::string json = "{\"programmers\": [";
  for (std::size_t k = 0; k < programmers.size(); ++k) {
    const ListedProgrammer& p = programmers[k];
    // A separator goes before every entry but the first, so an empty list gives "[]".
    json += (k == 0 ? "" : ", ");
    json += "{\"name\": " + Quote(p.name) + ", \"manufacturer\": " + Quote(p.manufacturer) +
            ", \"product\": " + Quote(p.product) + ", \"serial\": " + Quote(p.serial) +
            ", \"access_denied\": " + (p.accessDenied ? "true" : "false") + "}";
  }
  return json + "], \"exit_code\": " + std::to_string(exitCode) + ", \"reason\": " + TextOrNull(reason) + "}\n";
}

std::string RunJson(const std::string& reportJson, const std::string& reason) {
  // The report is one object ending in "}\n": the reason goes in before its brace.
  const std::size_t end = reportJson.rfind('}');
  return reportJson.substr(0, end) + ", \"reason\": " + TextOrNull(reason) + "}\n";
}

std::string SummaryJson(const std::string& operation, const std::vector<ProgrammerOutcome>& outcomes, int exitCode,
                        const std::string& reason) {
  std::string overall = reason;
  for (const ProgrammerOutcome& o : outcomes) {
    // The loop stops at once when a reason was given or the run succeeded. Otherwise the first
    // outcome with the run's exit code supplies "name: reason". For example, with exit code 1,
    // emu-1 at 0 and emu-2 at 1, the overall reason is "emu-2: …".
    if (!overall.empty() || exitCode == exit_code::Ok) break;
    if (o.exitCode == exitCode) overall = o.name + ": " + o.reason;
  }
  std::string json = "{\"operation\": " + Quote(operation) + ", \"programmers\": [";
  for (std::size_t k = 0; k < outcomes.size(); ++k) {
    const ProgrammerOutcome& o = outcomes[k];
    char seconds[32];
    // Seconds are written with three decimals: 1.5 becomes "1.500".
    std::snprintf(seconds, sizeof seconds, "%.3f", o.seconds);
    char sum[8] = "";
    // The sum is written as four lowercase hex digits, zero-padded, so 0x1a becomes "001a". An
    // outcome without a sum gives null.
    if (o.sum) std::snprintf(sum, sizeof sum, "%04x", static_cast<unsigned>(*o.sum));
    json += (k == 0 ? "" : ", ");
    json += "{\"name\": " + Quote(o.name) + ", \"chip\": " + TextOrNull(o.chip) + ", \"result\": \"" +
            resultName(o.exitCode) + "\", \"exit_code\": " + std::to_string(o.exitCode) + ", \"seconds\": " + seconds +
            ", \"sum\": " + (o.sum ? Quote(sum) : "null") + ", \"reason\": " + TextOrNull(o.reason) + "}";
  }
  return json + "], \"exit_code\": " + std::to_string(exitCode) + ", \"reason\": " + TextOrNull(overall) + "}\n";
}

}  // namespace brennik::cli
