/*
 * Goes through libusb's device list once. For each device it reads the descriptor and port chain
 * to fill a UsbLocation and builds its device path. visit is called only for devices whose path
 * holds both search texts. The DeviceList holds the devices only for the walk, so visit must add a
 * reference to any device it keeps. The Unreadable choice decides whether a device that cannot be
 * described ends the walk or is passed over.
 */
#include "brennik/platform/usb/device_walk.h"

#include <array>

#include "brennik/core/localized.h"
#include "brennik/platform/usb/libusb_handles.h"

namespace brennik::usb {

namespace {
constexpr int kMaxPortDepth = 7;  // USB allows at most seven tiers
}  // namespace

std::string WalkedDevice::where() const {
  return fill(localized("шина %1, адрес %2"),
              {std::to_string(location.bus), std::to_string(libusb_get_device_address(device))});
}

void WalkMatchingDevices(libusb_context* context, std::string_view interfaceClass, unsigned long vendorNumber,
                         unsigned long productNumber, Unreadable unreadable,
                         const std::function<bool(WalkedDevice& found)>& visit) {
  const std::string vendorText = searchText("vid_", vendorNumber);
  const std::string productText = searchText("pid_", productNumber);
  DeviceList devices(context);
  // A failed enumeration returns without any visit, the same as when no device is present.
  if (!devices.ok()) return;

  for (std::size_t i = 0; i < devices.size(); ++i) {
    WalkedDevice found;
    found.device = devices[i];
    // Seven slots fit the deepest chain USB allows; libusb reports an error when the buffer is too
    // short, and that counts as unreadable.
    std::array<std::uint8_t, kMaxPortDepth> ports{};
    const bool readable = libusb_get_device_descriptor(found.device, &found.descriptor) == LIBUSB_SUCCESS;
    // A device whose descriptor failed is not asked for ports; -1 marks it unreadable, the same as
    // a port error.
    const int depth = readable ? libusb_get_port_numbers(found.device, ports.data(), static_cast<int>(ports.size())) : -1;
    if (depth < 0) {
      if (unreadable == Unreadable::EndWalk) return;
      continue;
    }
    found.location.vendorId = found.descriptor.idVendor;
    found.location.productId = found.descriptor.idProduct;
    found.location.bus = libusb_get_bus_number(found.device);
    found.location.ports.assign(ports.begin(), ports.begin() + depth);
    found.path = devicePathText(found.location, interfaceClass);
    if (!pathMatches(found.path, vendorText, productText)) continue;
    // visit returning false stops the walk at once, leaving later devices unexamined.
    if (!visit(found)) return;
  }
}

}  // namespace brennik::usb
