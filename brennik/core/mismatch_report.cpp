#include "brennik/core/mismatch_report.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace brennik {

std::string AddressText(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%05X", static_cast<unsigned>(address));
  return text;
}

void MismatchReport::compare(std::uint32_t address, std::span<const std::uint8_t> expected,
                             std::span<const std::uint8_t> actual) {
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
    notProgrammed_ += static_cast<unsigned>(std::popcount(static_cast<std::uint8_t>(read & ~wrote)));
    notErased_ += static_cast<unsigned>(std::popcount(static_cast<std::uint8_t>(wrote & ~read)));
    if (kept_.size() < KeptLimit) kept_.push_back({at, wrote, read});
  }
}

std::vector<std::string> MismatchReport::lines() const {
  if (count_ == 0) return {};
  char text[128];
  std::vector<std::string> out;
  out.push_back(std::to_string(count_) + (count_ == 1 ? " byte differs" : " bytes differ") + ", first at " +
                AddressText(*first_) + ", last at " + AddressText(*last_));
  const std::size_t shown = std::min(kept_.size(), ShownLimit);
  for (std::size_t i = 0; i < shown; ++i) {
    std::snprintf(text, sizeof text, "  %s: wrote %02X, read %02X", AddressText(kept_[i].address).c_str(),
                  static_cast<unsigned>(kept_[i].wrote), static_cast<unsigned>(kept_[i].read));
    out.emplace_back(text);
  }
  if (count_ > shown) out.push_back("  ... and " + std::to_string(count_ - shown) + " more");
  const auto bits = [](std::uint64_t n) { return std::to_string(n) + (n == 1 ? " bit" : " bits"); };
  out.push_back("not programmed: " + bits(notProgrammed_) + " read as 1 where 0 was written");
  out.push_back("not erased: " + bits(notErased_) + " read as 0 where 1 was written" +
                (notErased_ > 0 ? " (the chip wants an erase)" : ""));
  return out;
}

}  // namespace brennik
