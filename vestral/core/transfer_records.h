#pragma once
// The normalised record text sent to the boot loader and saved by a read:
// flash records of RecordSize bytes from 0 up, the checksum record, the
// oscillator record ahead of the EEPROM records, EEPROM records (type 20h),
// the end record. Every line ends in CR LF.
#include <cstdint>
#include <string>

#include "vestral/core/hex_image.h"

namespace vestral {

constexpr unsigned MinRecordSize = 1;
constexpr unsigned MaxRecordSize = 43;
constexpr std::int32_t MaxCrcStopAddress = 0xFFFE;

struct TransferLayout {
  unsigned recordSize = 16;
  std::int32_t crcStopAddress = -1;   // -1: no checksum record
  std::string oscillatorRecord;       // complete record with CR LF; empty: none
};

// Builds the text. With a checksum record the images change: the checksum
// byte goes into the flash image behind crcStopAddress and flashTop points at
// it, so that a verification covers it. Throws std::invalid_argument for a
// record size or checksum address the images cannot hold.
std::string buildTransferRecords(HexImages& images, const TransferLayout& layout);

}  // namespace vestral
