#pragma once
// The one walk over the USB devices present that both the search for the
// first programmer and the list of all of them take.
#include <libusb.h>

#include <functional>
#include <string>
#include <string_view>

#include "brennik/platform/usb/device_identity.h"

namespace brennik::usb {

// A device met by the walk whose path holds both search texts.
struct WalkedDevice {
  libusb_device* device = nullptr;  // owned by the walk's list: add a reference to keep it
  libusb_device_descriptor descriptor{};
  UsbLocation location;
  std::string path;  // devicePathText()

  // "шина 1, адрес 5": where a user finds it.
  std::string where() const;
};

// What a device whose descriptor or port chain cannot be read does to the walk.
enum class Unreadable { Skip, EndWalk };

// Walks the devices in enumeration order and hands `visit` each one whose
// path holds the vendor's and the product's search texts, until it returns
// false. Testing the path first spares opening every keyboard and hub on the
// machine.
void WalkMatchingDevices(libusb_context* context, std::string_view interfaceClass, unsigned long vendorNumber,
                         unsigned long productNumber, Unreadable unreadable,
                         const std::function<bool(WalkedDevice& found)>& visit);

}  // namespace brennik::usb
