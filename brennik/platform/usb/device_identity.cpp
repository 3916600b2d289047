/*
 * Builds and checks the texts by which the programmer is recognised: zero-padded decimal search
 * texts, a device path assembled from a UsbLocation, substring and exact-match tests, pipe paths,
 * and the decoding of UTF-16LE string descriptors into UTF-8. The device walk builds each device's
 * path with devicePathText and tests it with pathMatches against two searchText results. The path
 * search then compares the decoded manufacturer text exactly. None of it touches a USB stack.
 */
#include "brennik/platform/usb/device_identity.h"

#include <cctype>
#include <cstdio>

namespace brennik::usb {

std::string searchText(std::string_view prefix, unsigned long number) {
  std::string digits = std::to_string(number);
  while (digits.size() < 4) digits.insert(digits.begin(), '0');
  // The digits are decimal, while devicePathText writes the IDs in hex, so a search for 1992
  // matches a device whose vendor ID is 0x1992.
  return std::string(prefix) + digits;
}

std::string devicePathText(const UsbLocation& location, std::string_view interfaceClass) {
  char ids[32];
  // %04x gives four lower-case hex digits: 0x1992 appears as vid_1992, and 0xAB as vid_00ab.
  std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", location.vendorId, location.productId);
  char bus[8];
  // Bus in at least three decimal digits: bus 1 gives b001.
  std::snprintf(bus, sizeof bus, "b%03u", static_cast<unsigned>(location.bus));
  std::string ports;
  for (std::size_t i = 0; i < location.ports.size(); ++i) {
    // Ports are joined with dots from the root down: {1, 4} gives p1.4, and a root hub gives a
    // bare p.
    if (i > 0) ports += '.';
    ports += std::to_string(location.ports[i]);
  }
  std::string cls(interfaceClass);
  // Lower-cased byte by byte, so an upper-case braced class comes out as in the header's example.
  for (char& c : cls) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::string("\\\\?\\usb#") + ids + "#" + bus + "&p" + ports + "#" + cls;
}

bool pathMatches(std::string_view path, std::string_view vendorText, std::string_view productText) {
  return path.find(vendorText) != std::string_view::npos && path.find(productText) != std::string_view::npos;
}

bool manufacturerMatches(std::string_view manufacturer, std::string_view wanted) { return manufacturer == wanted; }

std::string pipePath(std::string_view devicePath, int index) {
  // Appends a fixed "0" before the decimal index: 2 gives \PIPE02, while 12 would give \PIPE012.
  return std::string(devicePath) + "\\PIPE0" + std::to_string(index);
}

namespace {

// Encodes a code point in one to four UTF-8 bytes by range (below 0x80, 0x800, 0x10000, else
// four); U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string decodeStringDescriptor(std::span<const std::uint8_t> descriptor) {
  constexpr std::uint8_t kStringType = 3;
  // Fewer than two bytes, or a type other than string, gives the empty text.
  if (descriptor.size() < 2 || descriptor[1] != kStringType) return {};
  // bLength may claim less than we got; never read past either.
  std::size_t length = descriptor[0] < descriptor.size() ? descriptor[0] : descriptor.size();
  std::string out;
  std::vector<char16_t> units;
  // Reads whole 16-bit units only: bLength 10 gives four units, and six bytes received give two;
  // an odd trailing byte is dropped.
  for (std::size_t i = 2; i + 1 < length; i += 2)
    units.push_back(static_cast<char16_t>(descriptor[i] | (descriptor[i + 1] << 8)));
  constexpr char32_t kReplacement = 0xFFFD;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    // A high surrogate followed by a low one combines into one code point: D83D DE00 gives 0x10000
    // + 0xF400 + 0x200 = U+1F600, and ++i skips the low unit.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(units[i + 1]) - 0xDC00);
      appendUtf8(out, c);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace brennik::usb
