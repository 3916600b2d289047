/*
 * Turns the flash and EEPROM images into Intel HEX-style record text. appendImage cuts an image
 * into records and appendRecord writes each one as hex digits. buildTransferRecords checks the
 * layout, then writes the flash records, the optional checksum record, the oscillator record, the
 * EEPROM records and the end record, in that order.
 */
#include "vestral/core/transfer_records.h"

#include <algorithm>
#include <stdexcept>

namespace vestral {
namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr std::string_view EndRecord = ":00000001FF\r\n";

// Writes the value's low byte as two upper-case hex digits, high nibble first.
void appendByte(std::string& out, unsigned value) {
  out += HexDigits[(value >> 4) & 0xF];
  out += HexDigits[value & 0xF];
}

void appendRecord(std::string& out, unsigned address, std::uint8_t type, const std::uint8_t* data,
                  std::size_t count) {
  // The checksum covers the count, both address bytes, the type and the data; only its low byte
  // counts.
  unsigned sum = static_cast<unsigned>(count) + (address >> 8) + (address & 0xFF) + type;
  out += ':';
  appendByte(out, static_cast<unsigned>(count));
  appendByte(out, (address >> 8) & 0xFF);
  appendByte(out, address & 0xFF);
  appendByte(out, type);
  for (std::size_t i = 0; i < count; ++i) {
    appendByte(out, data[i]);
    sum += data[i];
  }
  // This is the two's complement of the sum. For example, count 1, address 0x0010, type 0 and data
  // 0x05 sum to 0x16, so the checksum byte is 0xEA.
  appendByte(out, (0x100 - (sum & 0xFF)) & 0xFF);
  out += "\r\n";
}

// Every address from 0 to top exactly once, in records of recordSize bytes;
// with pages, a record also ends where its page ends.
void appendImage(std::string& out, const std::uint8_t* image, std::int32_t top, unsigned recordSize,
                 unsigned pageSize, std::uint8_t type) {
  if (top < 0) return;
  const auto end = static_cast<std::size_t>(top) + 1;
  for (std::size_t address = 0; address < end;) {
    std::size_t count = std::min<std::size_t>(recordSize, end - address);
    // The record is cut at the next page boundary: with recordSize 16, pageSize 128 and address
    // 120, count becomes 8.
    if (pageSize != 0) count = std::min<std::size_t>(count, pageSize - address % pageSize);
    appendRecord(out, static_cast<unsigned>(address), type, image + address, count);
    address += count;
  }
}

}  // namespace

std::string buildTransferRecords(HexImages& images, const TransferLayout& layout) {
  if (layout.recordSize < MinRecordSize || layout.recordSize > MaxRecordSize) {
    throw std::invalid_argument("Record size " + std::to_string(layout.recordSize) +
                                " out of range (1 to 43)");
  }
  if (layout.crcStopAddress < -1 || layout.crcStopAddress > MaxCrcStopAddress) {
    throw std::invalid_argument("CRC stop address out of range (0 to FFFE)");
  }

  std::string out;
  const auto records = [&](std::int32_t top) {
    // Only sizes the reserve below: with pages, each page costs perPage records. For top 200, page
    // 128 and record 16, that is 2 pages of 8, so 16 records.
    const unsigned perPage = layout.pageSize == 0 ? 0 : (layout.pageSize + layout.recordSize - 1) / layout.recordSize;
    if (top < 0) return 0u;
    return layout.pageSize == 0 ? static_cast<unsigned>(top) / layout.recordSize + 1
                                : (static_cast<unsigned>(top) / layout.pageSize + 1) * perPage;
  };
  // A record holds 2*count+13 characters: the colon, 8 header digits, 2 data digits per byte, 2
  // checksum digits and CR LF.
  out.reserve((records(images.flashTop) + records(images.eepromTop) + 3) *
              (2 * layout.recordSize + 13) + layout.oscillatorRecord.size());

  appendImage(out, images.flash.data(), images.flashTop, layout.recordSize, layout.pageSize, 0x00);

  if (layout.crcStopAddress >= 0) {
    const auto stop = static_cast<std::size_t>(layout.crcStopAddress);
    unsigned sum = 0;
    // Sums flash bytes 0 to stop; the address stays at most 0xFFFF, given the range check above.
    for (std::size_t i = 0; i <= stop; ++i) sum += images.flash[i];
    const auto checksum = static_cast<std::uint8_t>((0x100 - (sum & 0xFF)) & 0xFF);
    const std::size_t address = stop + 1;
    appendRecord(out, static_cast<unsigned>(address), 0x00, &checksum, 1);
    // The checksum byte is written after the flash records, so flashTop now covers it for later
    // verification.
    images.flash[address] = checksum;
    images.flashTop = static_cast<std::int32_t>(address);
  }

  // The oscillator record goes out only when there is EEPROM data to follow it.
  if (images.eepromTop >= 0 && !layout.oscillatorRecord.empty()) out += layout.oscillatorRecord;
  appendImage(out, images.eeprom.data(), images.eepromTop, layout.recordSize, layout.pageSize, 0x20);
  out += EndRecord;
  return out;
}

}  // namespace vestral
