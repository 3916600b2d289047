/*
 * Builds a complete table file from the header of an existing table plus new record bytes.
 * paradoxTableBytes copies the header, overwrites its record count and block fields, then lays the
 * records into blocks in order. Each block is chained to its neighbours using the same 6-byte
 * block header that checkParadoxTable reads.
 */
#include "brennik/platform/chip_table/paradox_table_bytes.h"

#include "brennik/core/localized.h"

#include <algorithm>
#include <cstdint>

#include "brennik/core/chip_table.h"
#include "brennik/platform/chip_table/paradox_header.h"

namespace brennik::chip_table {
namespace {

using namespace paradox_header;

constexpr std::size_t kMostBlocks = 0xFFFF;

void put16(std::vector<unsigned char>& bytes, std::size_t at, std::size_t value) {
  bytes[at] = static_cast<unsigned char>(value & 0xFF);
  bytes[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void put32(std::vector<unsigned char>& bytes, std::size_t at, std::size_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::vector<unsigned char> paradoxTableBytes(const std::vector<unsigned char>& header, const ParadoxLayout& layout,
                                             const std::vector<RecordBytes>& records) {
  // Requiring blockSize above 6 + recordSize makes perBlock at least 1, so the division below is
  // never by zero.
  if (header.size() != layout.headerSize || header.size() < 0x58 || layout.recordSize == 0 ||
      layout.blockSize <= kBlockHeader + layout.recordSize) {
    throw ChipTableError("the table's layout cannot be written again");
  }
  const std::size_t perBlock = (layout.blockSize - kBlockHeader) / layout.recordSize;
  // Rounded up: with 2048-byte blocks and 100-byte records, perBlock is 20, so 45 records take 3
  // blocks and the last holds 5.
  const std::size_t blocks = (records.size() + perBlock - 1) / perBlock;
  // Block numbers are written as 16-bit words.
  if (blocks > kMostBlocks) throw ChipTableError(localized("слишком много записей для одной таблицы"));

  std::vector<unsigned char> file(header);
  put32(file, kRecordCount, records.size());
  put16(file, kUsedBlocks, blocks);
  put16(file, kFileBlocks, blocks);
  // Zero records give no blocks and a first block of 0, which is an empty chain.
  put16(file, kFirstBlock, blocks > 0 ? 1 : 0);
  put16(file, kLastBlock, blocks);
  put16(file, kMaxBlocks, blocks);
  file.resize(header.size() + blocks * layout.blockSize, 0);

  for (std::size_t block = 0; block < blocks; ++block) {
    const std::size_t base = header.size() + block * layout.blockSize;
    const std::size_t first = block * perBlock;
    const std::size_t count = std::min(perBlock, records.size() - first);
    put16(file, base, block + 1 < blocks ? block + 2 : 0);
    put16(file, base + 2, block);  // the previous block's number, 0 for the first
    // Every block holds at least one record, so count - 1 cannot wrap; 5 records of 100 bytes give
    // 400.
    put16(file, base + 4, (count - 1) * layout.recordSize);
    for (std::size_t r = 0; r < count; ++r) {
      const RecordBytes& record = records[first + r];
      // Records are checked as they are copied, so a wrong size throws part way through and the
      // partly built vector is dropped.
      if (record.size() != layout.recordSize) throw ChipTableError("a record of the wrong size");
      std::copy(record.begin(), record.end(), file.begin() + static_cast<long>(base + kBlockHeader + r * layout.recordSize));
    }
  }
  return file;
}

}  // namespace brennik::chip_table
