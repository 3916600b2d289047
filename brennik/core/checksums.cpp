/*
 * Computes the three image checksums incrementally. Crc32 folds in eight bytes at a time through
 * lookup tables built at compile time, then takes the rest byte by byte. Sha256 buffers partial
 * 64-byte blocks and hands whole ones to Sha256Blocks. ImageChecksums feeds every chunk to both
 * and to a 16-bit byte sum, and LowerHex formats the results.
 */
#include "brennik/core/checksums.h"

namespace brennik {
namespace {

// Eight tables: table k gives the CRC of a byte followed by k zero bytes,
// so that eight bytes are folded in at a time (slicing by eight).
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeCrcTables() {
  std::array<std::array<std::uint32_t, 256>, 8> tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    // Table k extends table k-1 by one more zero byte: the CRC is shifted right eight bits and its
    // low byte is folded through table 0.
    for (std::size_t n = 0; n < 256; ++n) tables[k][n] = tables[0][tables[k - 1][n] & 0xFFu] ^ (tables[k - 1][n] >> 8);
  }
  return tables;
}
constexpr auto CrcTables = MakeCrcTables();

std::uint32_t littleEndianWord(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

void Crc32::update(std::span<const std::uint8_t> data) {
  std::uint32_t c = state_;
  const std::uint8_t* p = data.data();
  std::size_t left = data.size();
  const auto& t = CrcTables;
  for (; left >= 8; left -= 8, p += 8) {
    // The running CRC is xored into the first four bytes, read little-endian, because the
    // reflected CRC takes the lowest byte first; the next four bytes need no xor.
    const std::uint32_t low = c ^ littleEndianWord(p);
    const std::uint32_t high = littleEndianWord(p + 4);
    c = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
        t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
  }
  for (; left > 0; --left, ++p) c = t[0][(c ^ *p) & 0xFFu] ^ (c >> 8);
  state_ = c;
}

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::update(std::span<const std::uint8_t> data) {
  totalBytes_ += data.size();
  std::size_t at = 0;
  // First a block begun by an earlier call is topped up; if the data runs out before the block is
  // full, the block keeps waiting.
  if (pendingSize_ > 0) {
    while (at < data.size() && pendingSize_ < pending_.size()) pending_[pendingSize_++] = data[at++];
    if (pendingSize_ < pending_.size()) return;
    Sha256Blocks(state_, pending_.data(), 1);
    pendingSize_ = 0;
  }
  const std::size_t blocks = (data.size() - at) / 64;
  Sha256Blocks(state_, data.data() + at, blocks);
  at += blocks * 64;
  while (at < data.size()) pending_[pendingSize_++] = data[at++];
}

Sha256::Digest Sha256::digest() const {
  Sha256 last = *this;
  const std::uint64_t bits = totalBytes_ * 8;
  const std::uint8_t one = 0x80;
  last.update({&one, 1});
  const std::uint8_t zero = 0;
  while (last.pendingSize_ != 56) last.update({&zero, 1});
  std::array<std::uint8_t, 8> length{};
  for (std::size_t i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  last.update(length);
  Digest out{};
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>(last.state_[i] >> (24 - 8 * k));
  }
  return out;
}

void ImageChecksums::update(std::span<const std::uint8_t> data) {
  // Summed wide, so that the loop vectorises; the 16-bit sum is its low half.
  std::uint32_t sum = sum16_;
  for (const std::uint8_t byte : data) sum += byte;
  sum16_ = static_cast<std::uint16_t>(sum);
  crc_.update(data);
  sha_.update(data);
  bytes_ += data.size();
}

std::string LowerHex(std::uint64_t value, int digits) {
  constexpr char Digits[] = "0123456789abcdef";
  std::string text(static_cast<std::size_t>(digits), '0');
  // The loop stops once value reaches 0, leaving the remaining leading '0's, so LowerHex(0xAB, 4)
  // gives 00ab; digits beyond `digits` are dropped.
  for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = Digits[value & 0xF];
  return text;
}

std::string LowerHex(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) text += LowerHex(byte, 2);
  return text;
}

}  // namespace brennik
