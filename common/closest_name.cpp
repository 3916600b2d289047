/*
 * Suggests the name a mistyped word most likely meant. A name that the word strictly starts wins
 * when it is the only such name. Otherwise the single nearest name by editDistance wins, with the
 * distance limit set by the word's length once a leading "--" is dropped.
 */
#include "common/closest_name.h"

#include <algorithm>
#include <vector>

namespace chiptools {
namespace {

// Optimal string alignment distance: insertions, deletions, changes and
// swaps of two neighbouring characters, one edit each.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; row 0 and
  // column 0 count pure insertions or deletions.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      // Counts a swap of neighbours as one edit: for "ab" against "ba", d[2][2] = d[0][0] + 1 = 1
      // instead of 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> ClosestName(std::string_view word, std::span<const std::string_view> names) {
  // "--" alone starts every option: no hint from that.
  const std::string_view bare = word.starts_with("--") ? word.substr(2) : word;
  if (bare.empty()) return std::nullopt;
  std::optional<std::string_view> started;
  int startedCount = 0;
  for (std::string_view name : names) {
    // Only names longer than the word count, so an exact match is no prefix hit; the test uses the
    // word with any dashes it has.
    if (name.size() > word.size() && name.starts_with(word)) {
      started = name;
      ++startedCount;
    }
  }
  if (startedCount == 1) return std::string(*started);
  std::optional<std::string_view> best;
  // Starting at 3 lets only distances 1 and 2 win.
  std::size_t bestDistance = 3;
  bool tie = false;
  for (std::string_view name : names) {
    const std::size_t distance = editDistance(word, name);
    // Skips exact matches and names too far for the word's length: with bare "colr" (4
    // characters), distance 1 passes (2 < 4) but distance 2 does not (4 >= 4).
    if (distance == 0 || 2 * distance >= bare.size()) continue;
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
      tie = false;
    } else if (distance == bestDistance) {
      // A later, strictly nearer name clears the tie again.
      tie = true;
    }
  }
  if (!best || tie) return std::nullopt;
  return std::string(*best);
}

}  // namespace chiptools
