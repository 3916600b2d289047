// A chip image as Intel HEX: records 00 (data), 01 (end), 02 and 04 (address
// bases), 03 and 05 (start addresses, which mean nothing to a chip).
#include <algorithm>
#include <array>

#include "brennik/core/image_builder.h"
#include "brennik/core/image_text.h"
#include "common/intel_hex_record.h"

namespace brennik {

namespace hex = chiptools::intel_hex;

TextImage ReadIntelHex(std::string_view text, std::size_t chipSize) {
  image_text::ImageBuilder image(chipSize);
  std::uint64_t base = 0;
  bool ended = false;
  bool anyData = false;
  std::size_t lastLine = 0;
  image_text::forEachLine(text, [&](std::string_view line, std::size_t number) {
    lastLine = number;
    if (line.empty()) return true;
    if (ended) {
      image.refuse(ImageFaultKind::AfterEnd, number);
      return false;
    }
    std::array<std::uint8_t, 5 + 255> bytes{};
    const std::string_view digits = line.substr(1);
    // Our own reading is strict: the mark, whole pairs and exactly the length
    // the count gives, so a damaged line is never taken for a shorter record.
    if (line[0] != ':' || digits.size() % 2 != 0) {
      image.refuse(ImageFaultKind::BadRecord, number);
      return false;
    }
    const auto decoded = hex::decode(digits, bytes);
    if (decoded.fault) {
      image.refuse(*decoded.fault == hex::Fault::BadChecksum ? ImageFaultKind::BadChecksum : ImageFaultKind::BadRecord,
                   number);
      return false;
    }
    const hex::Record& record = decoded.record;
    if (record.pairs != 5u + record.count) {
      image.refuse(ImageFaultKind::BadRecord, number);
      return false;
    }
    switch (record.type) {
      case hex::Data:
        anyData = anyData || record.count > 0;
        return image.place(base + record.address, record.data, number);
      case hex::EndOfFile:
        if (record.count != 0) break;
        ended = true;
        return true;
      case hex::SegmentBase:
      case hex::LinearBase: {
        if (record.count != 2 || record.address != 0) break;
        const std::uint64_t value = record.data[0] * 256u + record.data[1];
        base = record.type == hex::SegmentBase ? value * 16 : value << 16;
        return true;
      }
      case hex::StartSegment:
      case hex::StartLinear:
        if (record.count != 4) break;
        return true;
      default: break;
    }
    image.refuse(ImageFaultKind::BadRecord, number);
    return false;
  });
  if (!image.refused() && !ended) image.refuse(ImageFaultKind::NoEnd, lastLine + 1);
  if (!image.refused() && !anyData) image.refuse(ImageFaultKind::NoData, 0);
  return image.take();
}

std::string WriteIntelHex(std::span<const std::uint8_t> image, std::size_t recordBytes) {
  std::string text;
  text.reserve(image.size() / recordBytes * (13 + 2 * recordBytes) + 64);
  // The first base record too, as srec_cat writes it: a reader that carries
  // a base over from an earlier file starts at 0.
  std::uint64_t segment = ~std::uint64_t{0};
  std::size_t length = 0;
  for (std::size_t at = 0; at < image.size(); at += length) {
    const std::uint64_t high = at >> 16;
    if (high != segment) {
      const std::array<std::uint8_t, 2> value{static_cast<std::uint8_t>(high >> 8), static_cast<std::uint8_t>(high)};
      text += hex::format(hex::LinearBase, 0, value) + "\n";
      segment = high;
    }
    // A record never crosses a 64 KB boundary: its address would wrap.
    const std::size_t toBoundary = 0x10000 - (at & 0xFFFF);
    length = std::min({recordBytes, image.size() - at, toBoundary});
    text += hex::format(hex::Data, static_cast<std::uint16_t>(at & 0xFFFF), image.subspan(at, length)) + "\n";
  }
  text += hex::format(hex::EndOfFile, 0, {}) + "\n";
  return text;
}

}  // namespace brennik
