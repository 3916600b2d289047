#pragma once
// One Intel HEX record: its hex digits decoded, its length and checksum
// checked, and the record written back as text. Both tools read HEX files
// through this; what a record means (which memory, which refusals) stays
// with each tool.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace chiptools::intel_hex {

// One hex digit, upper or lower case; nullopt for anything else.
std::optional<std::uint8_t> digitValue(char c);
// Two characters, high digit first; nullopt unless both are hex digits.
std::optional<std::uint8_t> pairValue(char high, char low);

// Why a record could not be decoded, in the order the checks run.
enum class Fault {
  TooLong,      // more digit pairs than the buffer holds
  BadDigit,     // a character that is no hex digit
  TooShort,     // fewer bytes than its count, address, type and checksum need
  BadChecksum,  // the bytes do not sum to zero modulo 256
};

struct Record {
  std::uint8_t count = 0;
  std::uint16_t address = 0;
  std::uint8_t type = 0;
  std::span<const std::uint8_t> data;  // `count` bytes, inside the caller's buffer
  std::size_t pairs = 0;               // digit pairs decoded (a last unpaired digit is left out)
};

struct Decoded {
  std::optional<Fault> fault;
  Record record;  // meaningful when there is no fault
};

// Decodes `digits` (the record's text after its mark) pair by pair into
// `buffer`; a last digit without a partner is not read. The checksum is
// taken over every pair decoded.
Decoded decode(std::string_view digits, std::span<std::uint8_t> buffer);

// Record types.
inline constexpr std::uint8_t Data = 0x00;
inline constexpr std::uint8_t EndOfFile = 0x01;
inline constexpr std::uint8_t SegmentBase = 0x02;
inline constexpr std::uint8_t StartSegment = 0x03;
inline constexpr std::uint8_t LinearBase = 0x04;
inline constexpr std::uint8_t StartLinear = 0x05;

// ":LLAAAATT<data>CC" in upper case, without a line end.
std::string format(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> data);

}  // namespace chiptools::intel_hex
