// A chip image as Motorola S-records: S0 header, S1/S2/S3 data, S5/S6 record
// counts, S7/S8/S9 ends.
#include <algorithm>
#include <array>

#include "brennik/core/image_builder.h"
#include "brennik/core/image_text.h"
#include "common/intel_hex_record.h"

namespace brennik {
namespace {

// The address bytes of each record type, 0 for a type that does not exist.
constexpr std::array<std::size_t, 10> AddressBytes = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

}  // namespace

TextImage ReadSRecord(std::string_view text, std::size_t chipSize) {
  image_text::ImageBuilder image(chipSize);
  bool ended = false;
  bool anyData = false;
  std::uint64_t dataRecords = 0;
  image_text::forEachLine(text, [&](std::string_view line, std::size_t number) {
    if (line.empty()) return true;
    if (ended) {
      image.refuse(ImageFaultKind::AfterEnd, number);
      return false;
    }
    const auto bad = [&] {
      image.refuse(ImageFaultKind::BadRecord, number);
      return false;
    };
    if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9' || line.size() % 2 != 0) return bad();
    const auto type = static_cast<std::size_t>(line[1] - '0');
    const std::size_t addressBytes = AddressBytes[type];
    if (addressBytes == 0) return bad();
    std::array<std::uint8_t, 256> bytes{};
    const std::size_t pairs = (line.size() - 2) / 2;
    if (pairs > bytes.size()) return bad();
    unsigned sum = 0;
    for (std::size_t i = 0; i < pairs; ++i) {
      const auto value = chiptools::intel_hex::pairValue(line[2 + 2 * i], line[3 + 2 * i]);
      if (!value) return bad();
      bytes[i] = *value;
      sum += *value;
    }
    // The count byte counts the address, the data and the checksum.
    if (bytes[0] + 1u != pairs || bytes[0] < addressBytes + 1) return bad();
    if ((sum & 0xFF) != 0xFF) {
      image.refuse(ImageFaultKind::BadChecksum, number);
      return false;
    }
    std::uint64_t address = 0;
    for (std::size_t i = 0; i < addressBytes; ++i) address = address * 256 + bytes[1 + i];
    const std::span<const std::uint8_t> data(bytes.data() + 1 + addressBytes, bytes[0] - addressBytes - 1);
    switch (type) {
      case 0: return true;  // a header: a name or a note, nothing for the chip
      case 1:
      case 2:
      case 3:
        ++dataRecords;
        anyData = anyData || !data.empty();
        return image.place(address, data, number);
      case 5:
      case 6:
        if (!data.empty()) return bad();
        if (address != (dataRecords & (type == 5 ? 0xFFFFu : 0xFFFFFFu))) {
          image.refuse(ImageFaultKind::WrongCount, number);
          return false;
        }
        return true;
      default:  // 7, 8, 9: the end, with a start address that means nothing to a chip
        if (!data.empty()) return bad();
        ended = true;
        return true;
    }
  });
  // No end record is no fault: srec_cat and others write none when there is
  // no start address. A cut file is caught by its S5 count where it has one.
  if (!image.refused() && !anyData) image.refuse(ImageFaultKind::NoData, 0);
  return image.take();
}

std::string WriteSRecord(std::span<const std::uint8_t> image, std::size_t recordBytes) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  const std::size_t addressBytes = image.size() <= 0x10000 ? 2 : image.size() <= 0x1000000 ? 3 : 4;
  const char dataType = static_cast<char>('1' + (addressBytes - 2));
  const char endType = static_cast<char>('9' - (addressBytes - 2));
  std::string text;
  text.reserve(image.size() / recordBytes * (14 + 2 * recordBytes) + 64);
  const auto record = [&](char type, std::uint64_t address, std::size_t width, std::span<const std::uint8_t> data) {
    text += 'S';
    text += type;
    unsigned sum = 0;
    const auto put = [&](std::uint8_t byte) {
      text += Digits[byte >> 4];
      text += Digits[byte & 0x0F];
      sum += byte;
    };
    put(static_cast<std::uint8_t>(width + data.size() + 1));
    for (std::size_t i = width; i-- > 0;) put(static_cast<std::uint8_t>(address >> (8 * i)));
    for (const std::uint8_t byte : data) put(byte);
    put(static_cast<std::uint8_t>(~sum & 0xFF));
    text += "\n";
  };
  static constexpr std::array<std::uint8_t, 3> Header = {'H', 'D', 'R'};
  record('0', 0, 2, Header);
  std::uint64_t records = 0;
  for (std::size_t at = 0; at < image.size(); at += recordBytes) {
    record(dataType, at, addressBytes, image.subspan(at, std::min(recordBytes, image.size() - at)));
    ++records;
  }
  if (records <= 0xFFFF) {
    record('5', records, 2, {});
  } else {
    record('6', records, 3, {});
  }
  record(endType, 0, addressBytes, {});
  return text;
}

}  // namespace brennik
