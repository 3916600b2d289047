/*
 * Builds the list of programmers by walking the devices with matching IDs, opening each to read
 * its strings and keeping those whose maker matches. FindNamed then picks one entry from that
 * list, trying the bus-port name first and then the serial.
 */
#include "brennik/platform/usb/programmer_list.h"

#include "brennik/platform/usb/device_identity.h"
#include "brennik/platform/usb/device_walk.h"
#include "brennik/platform/usb/programmer_name.h"

namespace brennik::usb {

std::vector<ListedDevice> ListDevices(libusb_context* context, std::string_view interfaceClass,
                                      unsigned long vendorNumber, unsigned long productNumber,
                                      std::string_view manufacturer, std::string_view onlyName) {
  std::vector<ListedDevice> listed;
  // The callback returns true on every path, so the walk always goes on to the last device; a
  // skipped device is simply not pushed.
  WalkMatchingDevices(context, interfaceClass, vendorNumber, productNumber, Unreadable::Skip, [&](WalkedDevice& candidate) {
    ListedDevice entry;
    entry.name = busPortName(candidate.location.bus, candidate.location.ports);
    // This returns before libusb_open, so with onlyName no other programmer is opened.
    if (!onlyName.empty() && entry.name != onlyName) return true;
    entry.where = candidate.where();
    libusb_device_handle* raw = nullptr;
    const int opened = libusb_open(candidate.device, &raw);
    if (opened == LIBUSB_SUCCESS) {
      DeviceHandlePtr handle(raw);
      entry.manufacturer = readManufacturer(handle.get(), candidate.descriptor.iManufacturer);
      if (!manufacturerMatches(entry.manufacturer, manufacturer)) return true;
      // readManufacturer reads any string descriptor by its index.
      entry.product = readManufacturer(handle.get(), candidate.descriptor.iProduct);
      entry.serial = readManufacturer(handle.get(), candidate.descriptor.iSerialNumber);
    } else if (opened == LIBUSB_ERROR_ACCESS) {
      entry.accessDenied = true;
    } else {
      // Any other open failure drops the device from the list.
      return true;
    }
    entry.path = std::move(candidate.path);
    // Takes its own reference so the entry's device outlives the walk.
    entry.device = addRef(candidate.device);
    listed.push_back(std::move(entry));
    return true;
  });
  return listed;
}

const ListedDevice* FindNamed(const std::vector<ListedDevice>& devices, std::string_view wanted) {
  for (const ListedDevice& d : devices)
    if (d.name == wanted) return &d;
  // An empty name is passed, so only the serial can match here.
  for (const ListedDevice& d : devices)
    if (namedBy(wanted, "", d.serial)) return &d;
  return nullptr;
}

}  // namespace brennik::usb
