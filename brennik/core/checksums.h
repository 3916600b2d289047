#pragma once
// Checksums of a chip image: the 16-bit byte sum the log shows, CRC-32 (the
// zlib/PNG one) and SHA-256, each fed block by block as the data passes.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "brennik/core/sha256_blocks.h"

namespace brennik {

class Crc32 {
 public:
  void update(std::span<const std::uint8_t> data);
  std::uint32_t value() const { return ~state_; }

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
};

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;
  Sha256();
  void update(std::span<const std::uint8_t> data);
  // The digest of everything fed so far; the object may go on being fed.
  Digest digest() const;

 private:
  Sha256State state_{};
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t totalBytes_ = 0;
};

// The three checksums of one stream of bytes.
class ImageChecksums {
 public:
  void update(std::span<const std::uint8_t> data);
  std::uint16_t sum16() const { return sum16_; }
  std::uint32_t crc32() const { return crc_.value(); }
  Sha256::Digest sha256() const { return sha_.digest(); }
  std::uint64_t bytes() const { return bytes_; }

 private:
  std::uint16_t sum16_ = 0;
  Crc32 crc_;
  Sha256 sha_;
  std::uint64_t bytes_ = 0;
};

// Lower-case hex, zero-padded to `digits`.
std::string LowerHex(std::uint64_t value, int digits);
std::string LowerHex(std::span<const std::uint8_t> bytes);

}  // namespace brennik
