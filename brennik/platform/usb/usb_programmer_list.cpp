/*
 * Lists the attached programmers through libusb: a context made for this call alone is held by
 * usb::ContextPtr, usb::ListDevices picks the devices matching the usb constants, and each match
 * is moved into a ProgrammerInfo in the order found.
 */
#include "brennik/platform/usb/usb_programmer_list.h"

#include "brennik/platform/usb/device_identity.h"
#include "brennik/platform/usb/libusb_handles.h"
#include "brennik/platform/usb/programmer_list.h"

namespace brennik {

std::vector<ProgrammerInfo> listProgrammers() {
  std::vector<ProgrammerInfo> found;
  libusb_context* raw = nullptr;
  // A context that cannot start gives an empty list, the same answer as no programmer attached.
  if (libusb_init(&raw) != LIBUSB_SUCCESS) return found;
  const usb::ContextPtr context(raw);
  auto devices =
      usb::ListDevices(raw, usb::kInterfaceClass, usb::kVendorNumber, usb::kProductNumber, usb::kManufacturer);
  for (usb::ListedDevice& d : devices) {
    found.push_back({std::move(d.name), std::move(d.manufacturer), std::move(d.product), std::move(d.serial),
                     d.accessDenied, std::move(d.where)});
  }
  devices.clear();  // the device references go before the context
  return found;
}

}  // namespace brennik
