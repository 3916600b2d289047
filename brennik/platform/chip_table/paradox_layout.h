#pragma once
// What a Paradox table file says about itself, checked against the file
// before pxlib is allowed to read it: pxlib trusts the header and the block
// chain and can loop forever or read out of bounds on a damaged file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace brennik::chip_table {

// Paradox field type codes as stored in the header.
enum class ParadoxType : std::uint8_t {
  Alpha = 0x01,
  Date = 0x02,
  Short = 0x03,
  Long = 0x04,
  Currency = 0x05,
  Number = 0x06,
  Logical = 0x09,
  Memo = 0x0C,
  Blob = 0x0D,
  FormattedMemo = 0x0E,
  Ole = 0x0F,
  Graphic = 0x10,
  Time = 0x14,
  Timestamp = 0x15,
  AutoIncrement = 0x16,
  Bcd = 0x17,
  Bytes = 0x18,
};

struct ParadoxField {
  std::string name;        // as stored (Windows-1251)
  ParadoxType type{};
  std::size_t offset = 0;  // within the record
  std::size_t size = 0;    // bytes within the record
  int decimals = 0;        // BCD only: digits after the point
};

struct ParadoxLayout {
  std::size_t recordSize = 0;
  std::size_t headerSize = 0;
  std::size_t blockSize = 0;
  std::uint32_t recordCount = 0;
  std::vector<ParadoxField> fields;
};

// Bytes a field of this type takes in a record, given its header size byte.
std::size_t recordBytesOf(ParadoxType type, std::uint8_t headerSize);

// Checks the header against the file's size and walks the block chain with
// bounds and a visited set. Throws ChipTableError on anything that is not a
// sound, unencrypted Paradox table. Leaves the file position undefined.
ParadoxLayout checkParadoxTable(std::FILE* file);

}  // namespace brennik::chip_table
