#pragma once
// Where a Paradox table keeps what it says about itself: offsets within the
// fixed part of its header (little-endian integers), and the size of the
// header of each data block. The reader of the layout and the writer of the
// records' bytes both go by these.
#include <cstddef>
#include <cstdint>

namespace brennik::chip_table::paradox_header {

constexpr std::size_t kRecordSize = 0x00;
constexpr std::size_t kHeaderSize = 0x02;
constexpr std::size_t kFileType = 0x04;
constexpr std::size_t kMaxTableSize = 0x05;
constexpr std::size_t kRecordCount = 0x06;
constexpr std::size_t kUsedBlocks = 0x0A;
constexpr std::size_t kFileBlocks = 0x0C;
constexpr std::size_t kFirstBlock = 0x0E;
constexpr std::size_t kLastBlock = 0x10;
constexpr std::size_t kFieldCount = 0x21;
constexpr std::size_t kEncryption = 0x25;
constexpr std::size_t kFileVersion = 0x39;
constexpr std::size_t kMaxBlocks = 0x3A;
constexpr std::size_t kEncryption2 = 0x5C;
constexpr std::size_t kCodePage = 0x6A;  // version 5 and later: the texts' code page
constexpr std::uint32_t kEncryptionMovedOn = 0xFF00FF00;
constexpr std::size_t kFixedHeader = 0x58;
constexpr std::size_t kFieldInfoV3 = 0x58;
constexpr std::size_t kFieldInfoV4 = 0x78;
constexpr std::size_t kBlockHeader = 6;  // each data block: next, previous, last record's offset

}  // namespace brennik::chip_table::paradox_header
