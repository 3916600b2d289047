#pragma once
// The search over the USB devices present for the first programmer.
#include <libusb.h>

#include <optional>
#include <string>
#include <string_view>

#include "brennik/platform/usb/libusb_handles.h"

namespace brennik::usb {

struct FoundDevice {
  std::string path;  // the device path text of devicePathText()
  DeviceRef device;
};

struct SearchResult {
  std::optional<FoundDevice> found;
  // A device with the right IDs could not be opened to read its maker for
  // lack of permission (the likely reason nothing was found).
  bool accessDenied = false;
  std::string deniedDevice;  // "шина 1, адрес 5": where the first such device sits
};

// Walks the devices in enumeration order and takes the first whose path holds
// both search texts and whose manufacturer string is exactly `manufacturer`.
// A device whose descriptor or port chain cannot be read ends the search with
// nothing found; a manufacturer string that cannot be read is the empty text.
SearchResult FindDevicePath(libusb_context* context, std::string_view interfaceClass, unsigned long vendorNumber,
                            unsigned long productNumber, std::string_view manufacturer);

// The manufacturer string of an open device ("" when it has none or it
// cannot be read).
std::string readManufacturer(libusb_device_handle* handle, std::uint8_t stringIndex);

}  // namespace brennik::usb
