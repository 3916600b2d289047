#pragma once
// Who the programmer is and how we name it: the search texts, the device
// path we build for every USB device, and the matching rule. Pure functions,
// so the rules are tested without any USB stack.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brennik::usb {

// The driver's device interface class; it only appears in our device paths.
inline constexpr std::string_view kInterfaceClass = "{00873FDF-61A8-11D1-AA5E-00C04FB1728B}";
inline constexpr unsigned long kVendorNumber = 1992;
inline constexpr unsigned long kProductNumber = 1995;
inline constexpr std::string_view kManufacturer = "Zentravik";

// Decimal digits, "0" put in front up to four characters, the prefix before
// it: ("vid_", 12) gives "vid_0012"; five or more digits are used whole.
std::string searchText(std::string_view prefix, unsigned long number);

// Where a device sits and what it says it is.
struct UsbLocation {
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::uint8_t bus = 0;
  std::vector<std::uint8_t> ports;  // from the root hub down; empty for a root hub
};

// The device path of one USB device, in the device-interface path shape the
// searches match on: the IDs as four lower-case hex digits after "vid_" and "pid_",
// then bus and port chain (so two programmers differ), then the class, e.g.
//   \\?\usb#vid_1992&pid_1995#b001&p1.4#{00873fdf-61a8-11d1-aa5e-00c04fb1728b}
std::string devicePathText(const UsbLocation& location, std::string_view interfaceClass);

// Both search texts are case-sensitive substrings of the path.
bool pathMatches(std::string_view path, std::string_view vendorText, std::string_view productText);

// The whole manufacturer text, case-sensitive: "zentravik" or "Zentravik "
// are other makers.
bool manufacturerMatches(std::string_view manufacturer, std::string_view wanted);

// Pipe index 0..3 appended to the device path: path + "\PIPE00" etc.
std::string pipePath(std::string_view devicePath, int index);

// The text of a USB string descriptor (UTF-16LE after a two-byte header) as
// UTF-8. A malformed descriptor gives the empty text; unpaired surrogates
// become U+FFFD.
std::string decodeStringDescriptor(std::span<const std::uint8_t> descriptor);

}  // namespace brennik::usb
