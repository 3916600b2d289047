#pragma once
// UTF-8 -> Windows-1251, the code page the sample table and the tables the
// build tool makes keep their texts in.
#include <string>
#include <string_view>

namespace brennik::chip_table {

// Throws std::runtime_error when the text is not valid UTF-8 or holds a
// character that Windows-1251 cannot encode.
std::string utf8ToCp1251(std::string_view utf8);

}  // namespace brennik::chip_table
