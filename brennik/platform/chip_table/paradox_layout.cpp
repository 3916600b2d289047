/*
 * Checks a Paradox table file before anything else reads it, building a ParadoxLayout along the
 * way. checkParadoxTable reads the fixed header through readAt and checks each count and size
 * against the file's size. It then reads the whole header and hands it to readFields, which fills
 * layout.fields and checks that the field sizes add up to the record size. Last, it follows the
 * data blocks' chain, counting records. Every failure throws through fail, so a returned layout
 * has passed every check.
 */
#include "brennik/platform/chip_table/paradox_layout.h"

#include "brennik/core/localized.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "brennik/core/chip_table.h"
#include "brennik/platform/chip_table/paradox_header.h"

namespace brennik::chip_table {
namespace {

using namespace paradox_header;

// Every check here fails through this one function, so each reason reaches the caller wrapped in
// the same localized ChipTableError message.
[[noreturn]] void fail(const std::string& why) { throw ChipTableError(fill(localized("не читаемая таблица Paradox: %1"), {why})); }

// Little-endian reads with no bounds check of their own: the caller must make sure that at+1 (at+3
// for u32) lies within b.
std::uint16_t u16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Reads exactly count bytes or throws, so a short file ends the check instead of leaving zeros in
// the buffer.
std::vector<unsigned char> readAt(std::FILE* file, std::size_t offset, std::size_t count) {
  std::vector<unsigned char> bytes(count);
  if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 ||
      std::fread(bytes.data(), 1, count, file) != count) {
    fail(fill(localized("не удалось прочитать %1 байт со смещения %2"), {std::to_string(count), std::to_string(offset)}));
  }
  return bytes;
}

// The cast is allowed for any byte because ParadoxType has a fixed underlying type; a code that
// names no enumerator falls out of the switch to false.
bool knownType(std::uint8_t code) {
  switch (static_cast<ParadoxType>(code)) {
    case ParadoxType::Alpha: case ParadoxType::Date: case ParadoxType::Short: case ParadoxType::Long:
    case ParadoxType::Currency: case ParadoxType::Number: case ParadoxType::Logical: case ParadoxType::Memo:
    case ParadoxType::Blob: case ParadoxType::FormattedMemo: case ParadoxType::Ole: case ParadoxType::Graphic:
    case ParadoxType::Time: case ParadoxType::Timestamp: case ParadoxType::AutoIncrement: case ParadoxType::Bcd:
    case ParadoxType::Bytes:
      return true;
  }
  return false;
}

void readFields(const std::vector<unsigned char>& header, int version, std::size_t count, ParadoxLayout& layout) {
  const std::size_t infoStart = version >= 5 ? kFieldInfoV4 : kFieldInfoV3;
  // Field info, the table name pointer and one name pointer per field, the
  // table name, then the field names one after the other, each ended by NUL.
  const std::size_t tableNameSize = version >= 12 ? 261 : 79;
  // Example for version 4 with 3 fields: 0x58 + 6 info bytes + 4 + 12 pointer bytes + 79 = 189,
  // where the first name starts.
  const std::size_t namesStart = infoStart + 2 * count + 4 + 4 * count + tableNameSize;
  // The field info lies before namesStart, so this one check also keeps every type and size byte
  // read below within the header.
  if (namesStart >= header.size()) fail(localized("список полей не помещается в заголовок"));

  std::size_t offset = 0;
  std::size_t namePos = namesStart;
  for (std::size_t i = 0; i < count; ++i) {
    // Each field has two info bytes: its type code, then a size byte whose meaning depends on the
    // type.
    const std::uint8_t typeCode = header[infoStart + 2 * i];
    const std::uint8_t sizeByte = header[infoStart + 2 * i + 1];
    if (!knownType(typeCode)) fail(fill(localized("у поля %1 неизвестный тип %2"), {std::to_string(i + 1), std::to_string(typeCode)}));
    ParadoxField field;
    field.type = static_cast<ParadoxType>(typeCode);
    field.size = recordBytesOf(field.type, sizeByte);
    if (field.size == 0) fail(fill(localized("у поля %1 нет размера"), {std::to_string(i + 1)}));
    // For BCD the size byte is not a byte count: recordBytesOf gives 17, and the byte is kept as
    // the number of decimals.
    if (field.type == ParadoxType::Bcd) field.decimals = sizeByte;
    // Fields lie in header order with no gaps, so an Alpha of 20 followed by a Long gives offsets
    // 0 and 20.
    field.offset = offset;
    offset += field.size;

    // A name with no NUL before the header's end is refused instead of being read past it.
    const auto end = std::find(header.begin() + static_cast<long>(namePos), header.end(), 0);
    if (end == header.end()) fail(localized("имена полей выходят за заголовок"));
    field.name.assign(header.begin() + static_cast<long>(namePos), end);
    namePos = static_cast<std::size_t>(end - header.begin()) + 1;
    layout.fields.push_back(std::move(field));
  }
  // Ties the field list to the record size from the fixed header, which the block walk divides by.
  if (offset != layout.recordSize) fail(localized("размеры полей не складываются в размер записи"));
}

}  // namespace

// Fixed-size types ignore headerSize; Alpha, Memo, Blob, Bytes and the other default cases use the
// size byte as their byte count, so an Alpha with a size byte of 20 takes 20 bytes.
std::size_t recordBytesOf(ParadoxType type, std::uint8_t headerSize) {
  switch (type) {
    case ParadoxType::Date: case ParadoxType::Long: case ParadoxType::Time: case ParadoxType::AutoIncrement:
      return 4;
    case ParadoxType::Short:
      return 2;
    case ParadoxType::Currency: case ParadoxType::Number: case ParadoxType::Timestamp:
      return 8;
    case ParadoxType::Logical:
      return 1;
    case ParadoxType::Bcd:
      return 17;  // the header byte holds the digits after the point
    default:
      return headerSize;
  }
}

ParadoxLayout checkParadoxTable(std::FILE* file) {
  struct stat info {};
  // fstat on the open file rather than on a path, so the size that is checked belongs to the file
  // actually read.
  if (::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) fail(localized("не обычный файл"));
  const auto fileSize = static_cast<std::size_t>(info.st_size);
  if (fileSize < kFixedHeader) fail(localized("файл короче заголовка таблицы"));

  const std::vector<unsigned char> fixed = readAt(file, 0, kFixedHeader);
  ParadoxLayout layout;
  layout.recordSize = u16(fixed, kRecordSize);
  layout.headerSize = u16(fixed, kHeaderSize);
  layout.recordCount = u32(fixed, kRecordCount);
  const std::uint8_t fileType = fixed[kFileType];
  const std::uint8_t maxTableSize = fixed[kMaxTableSize];
  const std::size_t fileBlocks = u16(fixed, kFileBlocks);
  const std::size_t firstBlock = u16(fixed, kFirstBlock);
  const std::size_t fieldCount = u16(fixed, kFieldCount);
  const int version = fixed[kFileVersion];

  if (fileType != 0 && fileType != 2) fail(fill(localized("тип файла %1 — не таблица"), {std::to_string(fileType)}));
  if (version < 3 || version > 12) fail(fill(localized("неизвестная версия файла %1"), {std::to_string(version)}));
  if (maxTableSize < 1 || maxTableSize > 32) fail(localized("неверный размер блока"));
  // The block size byte counts KiB: a value of 2 gives 2048-byte blocks, and one record must fit
  // in a block after its 6-byte header.
  layout.blockSize = std::size_t{maxTableSize} * 1024;
  if (layout.recordSize == 0 || layout.recordSize > layout.blockSize - kBlockHeader) fail(localized("неверный размер записи"));
  if (fieldCount == 0 || fieldCount > 255) fail(localized("неверное число полей"));
  if (layout.headerSize < kFixedHeader || layout.headerSize > fileSize) fail(localized("размер заголовка больше файла"));
  // With this check, every block numbered 1 to fileBlocks lies wholly inside the file, so the walk
  // below can read any block's header.
  if (layout.headerSize + fileBlocks * layout.blockSize > fileSize) fail(localized("файл короче своих блоков"));
  // Later versions mark the first word as unused and keep the key further on.
  const std::uint32_t encryption = u32(fixed, kEncryption);
  if (encryption != 0 && encryption != kEncryptionMovedOn) fail(localized("таблица защищена паролем"));

  const std::vector<unsigned char> header = readAt(file, 0, layout.headerSize);
  if (version >= 5 && header.size() < kFieldInfoV4) fail(localized("заголовок мал для своей версии"));
  // The second encryption word at 0x5C lies within the 0x78 bytes required just above.
  if (version >= 5 && u32(header, kEncryption2) != 0) fail(localized("таблица защищена паролем"));
  readFields(header, version, fieldCount, layout);

  // Walk the block chain: every block in range, none twice, and the records
  // in it must add up to the count in the header.
  std::vector<bool> visited(fileBlocks + 1, false);
  std::uint64_t records = 0;
  // Blocks are numbered from 1 and 0 ends the chain, so visited has fileBlocks + 1 entries and
  // index 0 is unused.
  for (std::size_t block = firstBlock; block != 0;) {
    if (block > fileBlocks) fail(localized("цепочка блоков выходит за файл"));
    if (visited[block]) fail(localized("цепочка блоков замкнута в кольцо"));
    visited[block] = true;
    // Block n starts at headerSize + (n - 1) * blockSize.
    const std::vector<unsigned char> head = readAt(file, layout.headerSize + (block - 1) * layout.blockSize, kBlockHeader);
    // The offset is read as signed: a negative value marks a block that holds no records.
    const auto lastOffset = static_cast<std::int16_t>(u16(head, 4));
    if (lastOffset >= 0) {
      const auto used = static_cast<std::size_t>(lastOffset) + layout.recordSize;
      // With 100-byte records, an offset of 200 means records at 0, 100 and 200, so used is 300
      // and the block holds 3; an offset of 150, or one running past the block, is refused.
      if (static_cast<std::size_t>(lastOffset) % layout.recordSize != 0 || used > layout.blockSize - kBlockHeader) {
        fail(fill(localized("в блоке %1 неверное число записей"), {std::to_string(block)}));
      }
      records += used / layout.recordSize;
    }
    block = u16(head, 0);
  }
  // The sum is 64-bit, so it cannot wrap before this comparison.
  if (records != layout.recordCount) fail(localized("в цепочке блоков не столько записей, сколько в заголовке"));
  return layout;
}

}  // namespace brennik::chip_table
