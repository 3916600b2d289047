/*
 * Converts UTF-8 to Windows-1251 through one shared TableCodePage, and turns a failed conversion
 * into an exception that quotes the text.
 */
#include "brennik/platform/chip_table/cp1251.h"

#include <stdexcept>

#include "brennik/platform/chip_table/code_page.h"

namespace brennik::chip_table {

std::string utf8ToCp1251(std::string_view utf8) {
  // Built on the first call and shared by every later one.
  static const TableCodePage windows1251(1251);  // read-only once made
  auto encoded = windows1251.encode(utf8);
  if (!encoded) throw std::runtime_error("text cannot be written in Windows-1251: \"" + std::string(utf8) + "\"");
  return std::move(*encoded);
}

}  // namespace brennik::chip_table
