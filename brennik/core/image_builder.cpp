/*
 * Fills a chip image from text records. The whole range is checked for room and for bytes already
 * given before any byte is written, so a refused record leaves the image unchanged and the fault
 * names the first bad address.
 */
#include "brennik/core/image_builder.h"

namespace brennik::image_text {

bool ImageBuilder::place(std::uint64_t address, std::span<const std::uint8_t> data, std::size_t line) {
  const std::uint64_t size = image_.bytes.size();
  if (address + data.size() > size) {
    // The fault address is the record's start if that lies outside the chip, else the chip's size:
    // 16 bytes at 1FF8h in an 8 KB chip report 2000h.
    refuse(ImageFaultKind::BeyondChip, line, address >= size ? address : size);
    return false;
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (given_[address + i]) {
      refuse(ImageFaultKind::Overlap, line, address + i);
      return false;
    }
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    image_.bytes[address + i] = data[i];
    given_[address + i] = true;
  }
  image_.dataBytes += data.size();
  return true;
}

}  // namespace brennik::image_text
