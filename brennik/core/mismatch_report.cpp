/*
 * Accumulates the differences between file and chip block by block. Totals cover every difference,
 * but full entries are kept only for the first KeptLimit. The result becomes report lines: the
 * count, the address range, up to ShownLimit listed differences and the bit directions.
 */
#include "brennik/core/mismatch_report.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "brennik/core/localized.h"

namespace brennik {

std::string AddressText(std::uint32_t address) {
  char text[16];
  // At least five upper-case hex digits, more when needed: 0x1A3 gives "001A3", 0x123456 gives
  // "123456".
  std::snprintf(text, sizeof text, "%05X", static_cast<unsigned>(address));
  return text;
}

void MismatchReport::compare(std::uint32_t address, std::span<const std::uint8_t> expected,
                             std::span<const std::uint8_t> actual) {
  // Blocks of unequal length are compared only over the shorter one; the excess bytes are not
  // counted.
  const std::size_t size = std::min(expected.size(), actual.size());
  // Nearly every block matches: one comparison of the whole block first.
  if (std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(size), actual.begin())) return;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t wrote = expected[i];
    const std::uint8_t read = actual[i];
    if (wrote == read) continue;
    const auto at = static_cast<std::uint32_t>(address + i);
    ++count_;
    if (!first_) first_ = at;
    last_ = at;
    // Example: wrote F0h, read B4h. read & ~wrote = 04h gives one bit not programmed; wrote &
    // ~read = 40h gives one bit not erased.
    notProgrammed_ += static_cast<unsigned>(std::popcount(static_cast<std::uint8_t>(read & ~wrote)));
    notErased_ += static_cast<unsigned>(std::popcount(static_cast<std::uint8_t>(wrote & ~read)));
    if (kept_.size() < KeptLimit) kept_.push_back({at, wrote, read});
  }
}

std::vector<std::string> MismatchReport::lines() const {
  // Nothing differs: no lines, so ReportLines adds nothing for the comparison.
  if (count_ == 0) return {};
  // One text for one, another for more, so that neither language needs plural rules.
  const auto counted = [](std::uint64_t n, const Text& one, const Text& more) {
    return n == 1 ? one.str() : more.str();
  };
  char value[2][8];
  std::vector<std::string> out;
  out.push_back(fill(counted(count_, Text("различается %1 байт, первый по адресу %2, последний по адресу %3"),
                             Text("различающихся байт: %1, первый по адресу %2, последний по адресу %3")),
                     {std::to_string(count_), AddressText(*first_), AddressText(*last_)}));
  const std::size_t shown = std::min(kept_.size(), ShownLimit);
  for (std::size_t i = 0; i < shown; ++i) {
    std::snprintf(value[0], sizeof value[0], "%02X", static_cast<unsigned>(kept_[i].wrote));
    std::snprintf(value[1], sizeof value[1], "%02X", static_cast<unsigned>(kept_[i].read));
    out.push_back(fill(localized("  %1: записано %2, считано %3"), {AddressText(kept_[i].address), value[0], value[1]}));
  }
  // The remainder counts every difference not listed, including those beyond KeptLimit that were
  // never kept.
  if (count_ > shown) out.push_back(fill(localized("  ... и ещё %1"), {std::to_string(count_ - shown)}));
  out.push_back(fill(counted(notProgrammed_, Text("не запрограммировано: %1 бит прочитан как 1 там, где записан 0"),
                             Text("не запрограммировано: бит, прочитанных как 1 там, где записан 0: %1")),
                     {std::to_string(notProgrammed_)}));
  out.push_back(fill(counted(notErased_, Text("не стёрто: %1 бит прочитан как 0 там, где записана 1"),
                             Text("не стёрто: бит, прочитанных как 0 там, где записана 1: %1")),
                     {std::to_string(notErased_)}) +
                (notErased_ > 0 ? localized(" (чип нужно стереть)") : ""));
  return out;
}

}  // namespace brennik
