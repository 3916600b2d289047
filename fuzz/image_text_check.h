#pragma once
// What must hold for a chip image read from HEX or S-record text, whatever
// the text: the image or a refusal, never a crash; a refusal names a line
// the text has (or none, for the whole file); an image is the chip's size,
// FFh wherever the file gave nothing; and an image written out in either
// record length reads back unchanged and complete.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "brennik/core/image_text.h"
#include "fuzz/fuzz_input.h"

namespace fuzz {

using ImageReader = brennik::TextImage (*)(std::string_view, std::size_t);
using ImageWriter = std::string (*)(std::span<const std::uint8_t>, std::size_t);

inline void checkImageText(const std::uint8_t* data, std::size_t size, ImageReader read, ImageWriter write) {
  FuzzInput input(data, size);
  // 16 bytes to 128 KB: past 64 KB the HEX writer needs its base records.
  const std::size_t chipSize = std::size_t{16} << (input.byte() % 14);
  const std::string_view text = input.rest();
  const brennik::TextImage image = read(text, chipSize);
  if (image.fault) {
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    require(image.fault->line <= lines + 1, "a refusal names a line of the text, or the one after it");
    if (image.fault->kind == brennik::ImageFaultKind::BeyondChip) {
      require(image.fault->address >= chipSize, "data refused beyond the chip is beyond it");
    }
    if (image.fault->kind == brennik::ImageFaultKind::Overlap) {
      require(image.fault->address < chipSize, "an overlap is inside the chip");
    }
    return;
  }
  require(image.bytes.size() == chipSize, "an image is the chip's size");
  require(image.dataBytes > 0 && image.dataBytes <= chipSize, "an image holds data, no more than the chip");
  const auto programmed = static_cast<std::size_t>(
      std::count_if(image.bytes.begin(), image.bytes.end(), [](std::uint8_t b) { return b != 0xFF; }));
  require(programmed <= image.dataBytes, "only bytes the file gave differ from FFh");
  for (const std::size_t recordBytes : {std::size_t{16}, std::size_t{32}}) {
    const brennik::TextImage again = read(write(image.bytes, recordBytes), chipSize);
    require(!again.fault, "a written image reads back");
    require(again.bytes == image.bytes, "a written image reads back unchanged");
    require(again.dataBytes == chipSize, "a written image gives every byte");
  }
}

}  // namespace fuzz
