/*
 * Picks an image file's format three ways: from the user's option word, from the file name's
 * extension (any case, last path part only), or from a look at the file's first bytes. The first
 * two return nullopt when they find nothing, so a caller can fall through to the next.
 */
#include "brennik/core/image_format.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace brennik {

std::optional<ImageFormat> ImageFormatByName(std::string_view name) {
  if (name == "bin") return ImageFormat::Binary;
  if (name == "ihex") return ImageFormat::IntelHex;
  if (name == "srec") return ImageFormat::SRecord;
  return std::nullopt;
}

std::optional<ImageFormat> ImageFormatByExtension(std::string_view fileName) {
  // Only '/' separates path parts, so a dot in a directory name such as "dir.hex/image" is not
  // taken as an extension.
  const std::size_t slash = fileName.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  // A name that only starts with a dot, like ".hex", has no extension; a trailing dot leaves an
  // empty extension that matches nothing.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string extension(base.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == "bin") return ImageFormat::Binary;
  if (extension == "hex" || extension == "ihx") return ImageFormat::IntelHex;
  if (extension == "s19" || extension == "s28" || extension == "s37" || extension == "srec" ||
      extension == "mot") {
    return ImageFormat::SRecord;
  }
  return std::nullopt;
}

ImageFormat ImageFormatByContent(std::span<const std::uint8_t> head) {
  // Every byte seen must be text: a raw image that happens to start with
  // ':' or "S1" holds control or high bytes soon after.
  const bool text = std::all_of(head.begin(), head.end(), [](std::uint8_t c) {
    return (c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n' || c == '\t' || c == 0x1A;
  });
  if (!text) return ImageFormat::Binary;
  std::size_t at = 0;
  while (at < head.size() && (head[at] == '\r' || head[at] == '\n' || head[at] == ' ' || head[at] == '\t')) ++at;
  if (at < head.size() && head[at] == ':') return ImageFormat::IntelHex;
  // Needs both the 'S' and the digit within the bytes read; a lone trailing 'S' falls through to
  // binary.
  if (at + 1 < head.size() && head[at] == 'S' && head[at + 1] >= '0' && head[at + 1] <= '9') {
    return ImageFormat::SRecord;
  }
  return ImageFormat::Binary;
}

}  // namespace brennik
