#pragma once
// The forms a chip image comes in as a file, and how one is chosen: named by
// the user, else by the file's extension, else by what the file holds.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brennik {

enum class ImageFormat { Binary, IntelHex, SRecord };

// "bin", "ihex" or "srec"; nullopt for anything else.
std::optional<ImageFormat> ImageFormatByName(std::string_view name);
// By the file name's extension (.bin; .hex, .ihx; .s19, .s28, .s37, .srec,
// .mot), any case; nullopt when it names none of them.
std::optional<ImageFormat> ImageFormatByExtension(std::string_view fileName);
// By the first bytes of a file: text whose first record starts with ':' is
// Intel HEX, with 'S' and a digit an S-record; anything else is binary.
ImageFormat ImageFormatByContent(std::span<const std::uint8_t> head);

// How image files are read and written: the format the user named (nullopt:
// by extension, else by content; a read's file without an extension is
// binary) and the data bytes a record of a written HEX or S-record file holds.
struct ImageFileOptions {
  std::optional<ImageFormat> format;
  std::size_t recordBytes = 16;
};

}  // namespace brennik
