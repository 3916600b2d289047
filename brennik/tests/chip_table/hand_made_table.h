#pragma once
// Paradox table files put together byte by byte, the way another Paradox
// tool would lay them out, without pxlib: other header versions, field
// orders and block chains, and damaged files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brennik::chip_table::test {

using Bytes = std::vector<unsigned char>;

struct HandField {
  std::string name;  // stored as given (Windows-1251 bytes)
  std::uint8_t type = 0x01;
  std::uint8_t size = 0;  // header size byte
  std::size_t recordBytes = 0;  // bytes in the record (17 for BCD, else size)
};

struct HandTable {
  int version = 12;         // 12: Paradox 7 header; 9: Paradox 4; 4: Paradox 3.5
  int blockKb = 1;
  int codePage = 1251;      // the header's code page (version 5 and later)
  std::vector<HandField> fields;
  std::vector<Bytes> records;   // each exactly the record size
  std::size_t recordsPerBlock = 0;  // 0: as many as fit
  // Blocks are written in this order in the file (1-based positions of the
  // chain's blocks); empty: chain order. The chain always follows records.
  std::vector<std::size_t> filePositions;
};

HandField handField(std::string name, std::uint8_t type, std::uint8_t size);

// Field encodings.
Bytes alphaBytes(const std::string& cp1251, std::size_t width);
Bytes shortBytes(std::int16_t value);
Bytes longBytes(std::int32_t value);
Bytes doubleBytes(double value);
Bytes nullBytes(std::size_t width);
// BCD of scaled / 10^decimals.
Bytes bcdBytes(std::int64_t scaled, int decimals);
Bytes concat(std::initializer_list<Bytes> parts);

Bytes buildTable(const HandTable& table);

// Offsets useful for damaging a built file.
constexpr std::size_t kHeaderBytes = 0x800;
std::size_t blockOffset(const HandTable& table, std::size_t filePosition);

void writeBytes(const std::filesystem::path& path, const Bytes& bytes);
Bytes readBytes(const std::filesystem::path& path);

}  // namespace brennik::chip_table::test
