#pragma once
// Fills an image of the chip's size from a text file's records, refusing
// data outside the chip and data given twice; shared by the HEX and
// S-record readers.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "brennik/core/image_text.h"

namespace brennik::image_text {

class ImageBuilder {
 public:
  explicit ImageBuilder(std::size_t chipSize) : image_{std::vector<std::uint8_t>(chipSize, 0xFF), 0, {}}, given_(chipSize) {}

  // Places `data` at `address`; false (with the fault set) when any of it
  // falls outside the chip or on a byte already given.
  bool place(std::uint64_t address, std::span<const std::uint8_t> data, std::size_t line);
  void refuse(ImageFaultKind kind, std::size_t line, std::uint64_t address = 0) {
    image_.fault = ImageFault{kind, line, address};
  }
  bool refused() const { return image_.fault.has_value(); }
  TextImage take() { return std::move(image_); }

 private:
  TextImage image_;
  std::vector<bool> given_;
};

// The text's lines, numbered from 1, without line ends and trailing blanks;
// a run of CR and LF ends one line; a lone Ctrl-Z (a DOS end of file) and
// blank lines come as empty lines.
template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit) {
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\n') ++end;
    std::string_view line = text.substr(pos, end - pos);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t' || line.back() == '\x1A')) {
      line.remove_suffix(1);
    }
    ++lineNumber;
    if (!visit(line, lineNumber)) return;
    pos = end + 1;
  }
}

}  // namespace brennik::image_text
