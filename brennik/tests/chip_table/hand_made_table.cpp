/*
 * Builds Paradox table files byte by byte in memory. The result is a header padded to
 * kHeaderBytes, followed by one fixed-size block per group of records. The header holds the record
 * size, the record and block counts, the first and last block positions, the field types and
 * sizes, the table and field names, the field numbers and a sort-order name. Each block starts
 * with six bytes giving the next and previous block positions and the offset of its last record.
 * The encoding helpers produce field bytes that callers concat into records of exactly the summed
 * field size, and buildTable places blocks at the file positions named in filePositions.
 */
#include "hand_made_table.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace brennik::chip_table::test {
namespace {

// Little-endian, as the header and block numbers are stored; only the low 16 bits of v are kept.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}
// Low half first, so put32(b, at, 0x00010002) writes 02 00 01 00.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}
// Most significant byte first, the order the record field encodings use.
Bytes bigEndian(std::uint64_t v, std::size_t width) {
  Bytes out(width);
  for (std::size_t i = 0; i < width; ++i) out[width - 1 - i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Sum of recordBytes, so a BCD field counts 17 bytes whatever its header size byte says.
std::size_t recordSize(const HandTable& t) {
  std::size_t size = 0;
  for (const HandField& f : t.fields) size += f.recordBytes;
  return size;
}

std::size_t perBlock(const HandTable& t) {
  // Six bytes of each block go to its header. With 1 KB blocks and 8-byte records, (1024 - 6) / 8
  // = 127 records fit, and recordsPerBlock 2 lowers that to 2.
  const std::size_t fit = (static_cast<std::size_t>(t.blockKb) * 1024 - 6) / recordSize(t);
  return t.recordsPerBlock == 0 ? fit : std::min(fit, t.recordsPerBlock);
}

std::size_t blockCount(const HandTable& t) {
  const std::size_t per = perBlock(t);
  // Rounds up, so 5 records at 2 per block give 3 blocks, and no records give 0 blocks.
  return (t.records.size() + per - 1) / per;
}

// File position (1-based) of the chain's n-th block (0-based).
std::size_t positionOf(const HandTable& t, std::size_t n) {
  // With filePositions {3, 1, 2}, the chain's first block is written at file position 3.
  return t.filePositions.empty() ? n + 1 : t.filePositions.at(n);
}

}  // namespace

HandField handField(std::string name, std::uint8_t type, std::uint8_t size) {
  // Only type 0x17 (packed decimal) gets a record width different from its size byte.
  return HandField{std::move(name), type, size, type == 0x17 ? std::size_t{17} : std::size_t{size}};
}

Bytes alphaBytes(const std::string& cp1251, std::size_t width) {
  Bytes out(width, 0);
  // Zero-padded and cut to width. Nothing is converted, and a text of exactly width bytes has no
  // terminator.
  std::memcpy(out.data(), cp1251.data(), std::min(width, cp1251.size()));
  return out;
}
// Flipping the sign bit turns 133 into 0x8085 (bytes 80 85) and -7 into 0x7FF9, so a real 0 is 80
// 00 and differs from the all-zero null.
Bytes shortBytes(std::int16_t value) { return bigEndian(static_cast<std::uint16_t>(value) ^ 0x8000u, 2); }
Bytes longBytes(std::int32_t value) { return bigEndian(static_cast<std::uint32_t>(value) ^ 0x80000000u, 4); }
Bytes doubleBytes(double value) {
  auto raw = std::bit_cast<std::uint64_t>(value);
  // Positive values get the sign bit set and negative ones have every bit inverted, so 0.0 becomes
  // 80 00 ... and is again not the null pattern.
  raw = (raw >> 63) == 0 ? raw | (std::uint64_t{1} << 63) : ~raw;
  return bigEndian(raw, 8);
}
Bytes nullBytes(std::size_t width) { return Bytes(width, 0); }
Bytes bcdBytes(std::int64_t scaled, int decimals) {
  const bool negative = scaled < 0;
  std::uint64_t magnitude = negative ? static_cast<std::uint64_t>(-scaled) : static_cast<std::uint64_t>(scaled);
  Bytes out(17, 0);
  // The first byte carries the sign flag (0x80 for non-negative) OR'd with the count of decimals,
  // so two decimals give 0x82.
  out[0] = static_cast<unsigned char>((negative ? 0x00 : 0x80) | decimals);
  // Walks 32 digit nibbles from the last to the first, least significant digit first.
  // bcdBytes(13300, 2) leaves out[14] = 0x01, out[15] = 0x33 and out[16] = 0x00.
  for (std::size_t nibble = 32; nibble-- > 0;) {
    unsigned digit = static_cast<unsigned>(magnitude % 10);
    magnitude /= 10;
    // Negative digits are stored as 15 minus the digit, so a negative value's leading zero digits
    // become 0xF nibbles.
    if (negative) digit = 15 - digit;
    // An even nibble goes in the high half of its byte and an odd nibble in the low half.
    out[1 + nibble / 2] |= static_cast<unsigned char>(nibble % 2 == 0 ? digit << 4 : digit);
  }
  return out;
}
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::size_t blockOffset(const HandTable& table, std::size_t filePosition) {
  // Positions are 1-based, so position 3 with 1 KB blocks starts at 0x800 + 2 * 1024.
  return kHeaderBytes + (filePosition - 1) * static_cast<std::size_t>(table.blockKb) * 1024;
}

Bytes buildTable(const HandTable& t) {
  const std::size_t n = t.fields.size();
  const std::size_t blocks = blockCount(t);
  const std::size_t blockBytes = static_cast<std::size_t>(t.blockKb) * 1024;
  // Zero-filled, so every header byte not written below stays 0, and each name ends with a zero
  // byte without an explicit write.
  Bytes file(kHeaderBytes + blocks * blockBytes, 0);

  put16(file, 0x00, static_cast<std::uint32_t>(recordSize(t)));
  put16(file, 0x02, kHeaderBytes);
  file[0x04] = 2;  // table without a primary key
  file[0x05] = static_cast<unsigned char>(t.blockKb);
  put32(file, 0x06, static_cast<std::uint32_t>(t.records.size()));
  put16(file, 0x0A, static_cast<std::uint32_t>(blocks));
  put16(file, 0x0C, static_cast<std::uint32_t>(blocks));
  // An empty table gets 0 for both the first and the last block.
  put16(file, 0x0E, blocks > 0 ? static_cast<std::uint32_t>(positionOf(t, 0)) : 0);
  put16(file, 0x10, blocks > 0 ? static_cast<std::uint32_t>(positionOf(t, blocks - 1)) : 0);
  put16(file, 0x21, static_cast<std::uint32_t>(n));
  put32(file, 0x25, t.version >= 5 ? 0xFF00FF00u : 0);
  file[0x39] = static_cast<unsigned char>(t.version);
  put16(file, 0x3A, static_cast<std::uint32_t>(blocks));
  std::size_t at = 0x58;
  // Headers of version 5 and later get the extra fields and the code page, and their field list
  // starts at 0x78 instead of 0x58.
  if (t.version >= 5) {
    put16(file, 0x58, 0x0100u | static_cast<std::uint32_t>(t.version));
    put16(file, 0x5A, 0x0100u | static_cast<std::uint32_t>(t.version));
    put16(file, 0x6A, static_cast<std::uint32_t>(t.codePage));
    at = 0x78;
  }
  for (const HandField& f : t.fields) {
    file[at++] = f.type;
    file[at++] = f.size;
  }
  at += 4 + 4 * n;  // pointers of the writing program: unused on disk
  const std::string tableName = "chips";
  std::memcpy(&file[at], tableName.data(), tableName.size());
  // Space reserved for the table name depends on the version: 261 bytes from version 12 on, 79
  // before.
  at += t.version >= 12 ? 261 : 79;
  for (const HandField& f : t.fields) {
    std::memcpy(&file[at], f.name.data(), f.name.size());
    at += f.name.size() + 1;
  }
  // Field numbers 1..n follow the names as 16-bit values.
  for (std::size_t i = 0; i < n; ++i) {
    put16(file, at, static_cast<std::uint32_t>(i + 1));
    at += 2;
  }
  const std::string sortOrder = "ANSIINTL";
  std::memcpy(&file[at], sortOrder.data(), sortOrder.size());
  // Guards against a field list too long to fit in the fixed kHeaderBytes header.
  if (at + sortOrder.size() >= kHeaderBytes) throw std::logic_error("hand-made header too large");

  const std::size_t per = perBlock(t);
  const std::size_t size = recordSize(t);
  // Records fill the blocks in chain order; only where each block sits in the file follows
  // positionOf.
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t base = blockOffset(t, positionOf(t, b));
    const std::size_t first = b * per;
    // Only the last block can hold fewer than per records; 5 records at 2 per block leave 1 for
    // block 3.
    const std::size_t count = std::min(per, t.records.size() - first);
    // Next link is 0 on the last block and previous link is 0 on the first, linking blocks by file
    // position, not by index.
    put16(file, base, b + 1 < blocks ? static_cast<std::uint32_t>(positionOf(t, b + 1)) : 0);
    put16(file, base + 2, b > 0 ? static_cast<std::uint32_t>(positionOf(t, b - 1)) : 0);
    // Offset of the block's last record from its data start: 8 for two 8-byte records, 0 for one.
    put16(file, base + 4, static_cast<std::uint32_t>((count - 1) * size));
    for (std::size_t r = 0; r < count; ++r) {
      const Bytes& record = t.records[first + r];
      if (record.size() != size) throw std::logic_error("hand-made record of the wrong size");
      std::memcpy(&file[base + 6 + r * size], record.data(), size);
    }
  }
  return file;
}

void writeBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failure to open or to write both throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace brennik::chip_table::test
