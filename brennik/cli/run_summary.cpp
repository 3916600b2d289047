/*
 * Builds the table that closes a run over several programmers, and the run's overall exit code.
 * SummaryTable turns each outcome into six text cells beneath a header row. It pads every column
 * to its widest cell, counted in code points, plus two spaces, then trims trailing spaces from
 * each line. OverallExitCode picks the first failure in the order given.
 */
#include "brennik/cli/run_summary.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "brennik/core/exit_codes.h"
#include "brennik/core/localized.h"

namespace brennik::cli {
namespace {

// Code points, not bytes: chip names may be Cyrillic.
std::size_t shownWidth(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a two-byte Cyrillic
    // letter counts once.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

std::string SummaryTable(const std::vector<ProgrammerOutcome>& outcomes) {
  using Row = std::array<std::string, 6>;
  std::vector<Row> rows{{localized("имя"), localized("чип"), localized("итог"), localized("секунды"),
                         localized("сумма"), localized("причина")}};
  for (const ProgrammerOutcome& o : outcomes) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", o.seconds);
    char sum[8] = "";
    // A sum of 0x1A2B prints as 1A2Bh; eight bytes hold its five characters and the terminator.
    if (o.sum) std::snprintf(sum, sizeof sum, "%04Xh", static_cast<unsigned>(*o.sum));
    rows.push_back({o.name, o.chip.empty() ? "-" : o.chip,
                    o.exitCode == exit_code::Ok ? std::string(localized("успешно"))
                                                : fill(localized("неудача (код %1)"), {std::to_string(o.exitCode)}),
                    seconds,
                    o.sum ? sum : "-", o.reason});
  }
  std::array<std::size_t, 6> widths{};
  for (const Row& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], shownWidth(row[c]));
  std::string table;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // A cell "ab" in a column 5 wide gets 5 - 2 + 2 = 5 spaces; the last column gets none.
      if (c + 1 < row.size()) line += std::string(widths[c] - shownWidth(row[c]) + 2, ' ');
    }
    // A row without a reason ends at its sum.
    table += line.substr(0, line.find_last_not_of(' ') + 1) + "\n";
  }
  return table;
}

int OverallExitCode(const std::vector<ProgrammerOutcome>& outcomes) {
  for (const ProgrammerOutcome& o : outcomes)
    if (o.exitCode != exit_code::Ok) return o.exitCode;
  return exit_code::Ok;
}

}  // namespace brennik::cli
