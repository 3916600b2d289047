#pragma once
// Chip images as Intel HEX or Motorola S-record text: read into an image of
// the chip's size (gaps FFh, the erased state) or refused with the line at
// fault; written from an image. No file access here.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brennik {

enum class ImageFaultKind {
  BadRecord,        // not a record of the format (mark, digits, length, type)
  BadChecksum,      // the record's checksum does not match its bytes
  BeyondChip,       // data at or past the chip's size
  Overlap,          // data at an address an earlier record already gave
  AfterEnd,         // a record after the end record
  WrongCount,       // an S5/S6 count that differs from the data records before it
  NoEnd,            // an Intel HEX text ends without an end record
  NoData,           // no data record at all
};

struct ImageFault {
  ImageFaultKind kind = ImageFaultKind::BadRecord;
  std::size_t line = 0;        // 1-based; 0 for faults of the whole file
  std::uint64_t address = 0;   // BeyondChip, Overlap: the first address at fault
};

struct TextImage {
  std::vector<std::uint8_t> bytes;  // the chip's size, FFh where the file gives nothing
  std::size_t dataBytes = 0;        // bytes the file gives
  std::optional<ImageFault> fault;  // set: the file is refused, `bytes` means nothing
};

TextImage ReadIntelHex(std::string_view text, std::size_t chipSize);
TextImage ReadSRecord(std::string_view text, std::size_t chipSize);

// Every byte of `image` in records of `recordBytes` data bytes (1 to 32),
// lines ended by LF. Intel HEX: type 04 records above 64 KB, end record
// 01, a type 04 record first. S-record: S0 header, S1/S9 up to 64 KB, S2/S8 up to 16 MB, else S3/S7,
// with an S5 (or S6) count before the end record.
std::string WriteIntelHex(std::span<const std::uint8_t> image, std::size_t recordBytes);
std::string WriteSRecord(std::span<const std::uint8_t> image, std::size_t recordBytes);

}  // namespace brennik
