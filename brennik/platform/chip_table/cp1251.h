#pragma once
// Windows-1251 <-> UTF-8, the code page the chip table keeps its texts in.
#include <array>
#include <string>
#include <string_view>

namespace brennik::chip_table {

// Decodes Windows-1251 through a table that iconv fills once, so that a
// table scan does not pay for opening a converter per field. Throws
// std::runtime_error when iconv has no Windows-1251.
class Cp1251Decoder {
 public:
  Cp1251Decoder();
  // Bytes that have no character (0x98) become U+FFFD; never throws.
  std::string operator()(std::string_view cp1251) const;

 private:
  std::array<std::string, 256> utf8_;
};

// Throws std::runtime_error when the text is not valid UTF-8 or holds a
// character that Windows-1251 cannot encode.
std::string utf8ToCp1251(std::string_view utf8);

}  // namespace brennik::chip_table
