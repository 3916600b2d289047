#pragma once
// The normalised record text sent to the boot loader and saved by a read:
// flash records of RecordSize bytes from 0 up, the checksum record, the
// oscillator record ahead of the EEPROM records, EEPROM records (type 20h),
// the end record. Every line ends in CR LF. Records sent to the chip never
// cross a 128-byte page (TransferLayout::pageSize).
#include <cstdint>
#include <string>

#include "vestral/core/hex_image.h"

namespace vestral {

constexpr unsigned MinRecordSize = 1;
constexpr unsigned MaxRecordSize = 43;
constexpr std::int32_t MaxCrcStopAddress = 0xFFFE;
// The boot loader programs the flash one page at a time: a record running
// past the end of a page wraps to the page's start on the chip.
constexpr unsigned FlashPageSize = 128;

struct TransferLayout {
  unsigned recordSize = 16;
  std::int32_t crcStopAddress = -1;   // -1: no checksum record
  std::string oscillatorRecord;       // complete record with CR LF; empty: none
  // Non-zero: each page of this size goes as records of recordSize bytes
  // from the page's start, the last one shorter, so that no data record
  // crosses a page. 0: records of recordSize bytes from address 0 on (a
  // file saved by a read).
  unsigned pageSize = 0;
};

// Builds the text. With a checksum record the images change: the checksum
// byte goes into the flash image behind crcStopAddress and flashTop points at
// it, so that a verification covers it. Throws std::invalid_argument for a
// record size or checksum address the images cannot hold.
std::string buildTransferRecords(HexImages& images, const TransferLayout& layout);

}  // namespace vestral
