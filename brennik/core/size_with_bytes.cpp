/*
 * Appends the byte capacity to a table size text, or returns the text unchanged when SizeFromText
 * cannot parse it.
 */
#include "brennik/core/size_with_bytes.h"

#include "brennik/core/chip_lookup.h"

namespace brennik {

std::string SizeWithBytes(std::string_view sizeText, std::string_view kilobytes, std::string_view megabytes) {
  const auto bytes = SizeFromText(sizeText);
  if (!bytes) return std::string(sizeText);
  constexpr std::uint32_t MB = 1024 * 1024;
  // Megabytes are used only for a whole count: 1572864 bytes is not one, so it shows as 1536 KB.
  const bool inMegabytes = *bytes >= MB && *bytes % MB == 0;
  return std::string(sizeText) + " — " + std::to_string(inMegabytes ? *bytes / MB : *bytes / 1024) + " " +
         std::string(inMegabytes ? megabytes : kilobytes);
}

}  // namespace brennik
