#pragma once
// Whether a UTF-8 text holds a Cyrillic letter (U+0400…U+04FF: lead bytes
// D0…D3 with a continuation byte): the tests of the English texts look for
// Russian left over.
#include <cstddef>
#include <string_view>

namespace testsupport {

inline bool holdsCyrillic(std::string_view text) {
  for (std::size_t k = 0; k + 1 < text.size(); ++k) {
    const auto lead = static_cast<unsigned char>(text[k]);
    const auto next = static_cast<unsigned char>(text[k + 1]);
    if (lead >= 0xD0 && lead <= 0xD3 && (next & 0xC0) == 0x80) return true;
  }
  return false;
}

}  // namespace testsupport
