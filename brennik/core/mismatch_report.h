#pragma once
// What a comparison of the chip with a file found: how many bytes differ,
// where the first and last are, the first differences themselves, and in
// which direction the bits went wrong.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brennik {

struct Mismatch {
  std::uint32_t address = 0;
  std::uint8_t wrote = 0;  // the file's byte
  std::uint8_t read = 0;   // the chip's byte
  bool operator==(const Mismatch&) const = default;
};

class MismatchReport {
 public:
  // Differences kept in full; the count, ends and bit totals cover all.
  static constexpr std::size_t KeptLimit = 256;
  // Differences listed in the text report.
  static constexpr std::size_t ShownLimit = 16;

  // Compares one block: `expected` (the file) with `actual` (the chip), the
  // block's first byte being at chip address `address`.
  void compare(std::uint32_t address, std::span<const std::uint8_t> expected, std::span<const std::uint8_t> actual);

  std::uint32_t count() const { return count_; }
  std::optional<std::uint32_t> first() const { return first_; }
  std::optional<std::uint32_t> last() const { return last_; }
  // Bits read as 1 where 0 was written: the programming did not take.
  std::uint64_t notProgrammedBits() const { return notProgrammed_; }
  // Bits read as 0 where 1 was written: the chip was not erased.
  std::uint64_t notErasedBits() const { return notErased_; }
  const std::vector<Mismatch>& kept() const { return kept_; }

  // The report as plain lines; none when nothing differs.
  std::vector<std::string> lines() const;

 private:
  std::uint32_t count_ = 0;
  std::optional<std::uint32_t> first_;
  std::optional<std::uint32_t> last_;
  std::uint64_t notProgrammed_ = 0;
  std::uint64_t notErased_ = 0;
  std::vector<Mismatch> kept_;
};

// A chip address as the reports write it: upper-case hex, at least five digits.
std::string AddressText(std::uint32_t address);

}  // namespace brennik
