#pragma once
// The code page a chip table keeps its texts in, and the one place they are
// turned into UTF-8 and back. A table names its code page in its header;
// one that can hold Cyrillic (866, 1251, 855, KOI8-R, KOI8-U, ISO-8859-5)
// is used as declared. Tables made by Brennik and its forerunners hold
// Windows-1251 texts whatever Latin code page (1252, 437, 850…) their header
// names, so every other code page reads and writes as Windows-1251.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brennik::chip_table {

class TableCodePage {
 public:
  // `declared` as the header says it (0 when it says none). Throws
  // std::runtime_error when the C library cannot convert that code page.
  explicit TableCodePage(int declared = 1251);

  // The code page the texts are converted in.
  int used() const { return used_; }
  // Bytes that stand for no character become U+FFFD; never throws.
  std::string decode(std::string_view bytes) const;
  // nullopt when the text is not UTF-8 or holds a character this code page
  // has no byte for.
  std::optional<std::string> encode(std::string_view utf8) const;

 private:
  int used_ = 1251;
  std::array<std::string, 256> utf8_;                       // byte -> character
  std::unordered_map<std::string, unsigned char> bytes_;    // character -> byte
};

// The code page a Paradox header names (0 when its version keeps none).
int declaredCodePage(std::span<const unsigned char> header);

}  // namespace brennik::chip_table
