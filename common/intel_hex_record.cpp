/*
 * Converts Intel HEX record text to bytes and back. decode turns the digits after the mark into
 * bytes in the caller's buffer. It checks, in this order, the length against the buffer, each
 * digit, the size the count byte claims, and the checksum. It returns a Record whose data span
 * points into that buffer, so the buffer must outlive the record. format builds the text from a
 * type, an address and the data, then appends the checksum that brings the byte sum to zero.
 */
#include "common/intel_hex_record.h"

namespace chiptools::intel_hex {

std::optional<std::uint8_t> digitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
  return std::nullopt;
}

std::optional<std::uint8_t> pairValue(char high, char low) {
  const auto h = digitValue(high);
  const auto l = digitValue(low);
  if (!h || !l) return std::nullopt;
  // High digit times 16 plus low: "A5" gives 10*16+5 = 165.
  return static_cast<std::uint8_t>(*h * 16 + *l);
}

Decoded decode(std::string_view digits, std::span<std::uint8_t> buffer) {
  constexpr std::size_t Overhead = 5;  // count, address (2), type, checksum
  Decoded decoded;
  const std::size_t pairs = digits.size() / 2;
  if (pairs > buffer.size()) {
    decoded.fault = Fault::TooLong;
    return decoded;
  }
  unsigned sum = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    const auto value = pairValue(digits[2 * i], digits[2 * i + 1]);
    if (!value) {
      decoded.fault = Fault::BadDigit;
      return decoded;
    }
    buffer[i] = *value;
    sum += *value;
  }
  // The first test short-circuits, so buffer[0] is read only once at least five pairs exist. A
  // count of 2 needs at least 7 pairs; extra pairs are accepted and still enter the checksum.
  if (pairs < Overhead || pairs < Overhead + buffer[0]) {
    decoded.fault = Fault::TooShort;
    return decoded;
  }
  // Every decoded byte, checksum included, must sum to a multiple of 256.
  if (sum % 256 != 0) {
    decoded.fault = Fault::BadChecksum;
    return decoded;
  }
  decoded.record.count = buffer[0];
  decoded.record.address = static_cast<std::uint16_t>(buffer[1] * 256 + buffer[2]);
  decoded.record.type = buffer[3];
  decoded.record.data = buffer.subspan(4, buffer[0]);
  decoded.record.pairs = pairs;
  return decoded;
}

std::string format(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> data) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string line = ":";
  line.reserve(11 + 2 * data.size());
  unsigned sum = 0;
  const auto put = [&](std::uint8_t byte) {
    line += Digits[byte >> 4];
    line += Digits[byte & 0x0F];
    sum += byte;
  };
  put(static_cast<std::uint8_t>(data.size()));
  put(static_cast<std::uint8_t>(address >> 8));
  put(static_cast<std::uint8_t>(address & 0xFF));
  put(type);
  for (const std::uint8_t byte : data) put(byte);
  // Two's complement of the sum modulo 256: a sum of 0x1F3 gives (256-0xF3)%256 = 0x0D. The outer
  // % turns a sum already divisible by 256 into 0 rather than 256.
  put(static_cast<std::uint8_t>((256 - sum % 256) % 256));
  return line;
}

}  // namespace chiptools::intel_hex
