#pragma once
// The image a write or verify names, looked at before the programmer is
// touched: a typo or an unreadable file then costs nothing on the chip.
#include <cstdint>
#include <string>
#include <variant>

namespace brennik::cli {

// The file's size when it is a regular file this user can read; else the
// line that says what is wrong with it and what to do.
std::variant<std::uint64_t, std::string> CheckImageFile(const std::string& path);

// A file whose size is not the chip's: both sizes and what to give instead.
std::string SizeMismatchLine(const std::string& path, std::uint64_t fileSize, const std::string& chipName,
                             std::uint64_t chipSize);

}  // namespace brennik::cli
