#include "brennik/platform/usb/programmer_list.h"

#include <array>

#include "brennik/platform/usb/device_identity.h"
#include "brennik/platform/usb/programmer_name.h"

namespace brennik::usb {

namespace {
constexpr int kMaxPortDepth = 7;  // USB allows at most seven tiers
}  // namespace

std::vector<ListedDevice> ListDevices(libusb_context* context, std::string_view interfaceClass,
                                      unsigned long vendorNumber, unsigned long productNumber,
                                      std::string_view manufacturer, std::string_view onlyName) {
  std::vector<ListedDevice> listed;
  const std::string vendorText = searchText("vid_", vendorNumber);
  const std::string productText = searchText("pid_", productNumber);
  DeviceList devices(context);
  if (!devices.ok()) return listed;

  for (std::size_t i = 0; i < devices.size(); ++i) {
    libusb_device* device = devices[i];
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) continue;
    std::array<std::uint8_t, kMaxPortDepth> ports{};
    const int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    if (depth < 0) continue;

    UsbLocation location;
    location.vendorId = descriptor.idVendor;
    location.productId = descriptor.idProduct;
    location.bus = libusb_get_bus_number(device);
    location.ports.assign(ports.begin(), ports.begin() + depth);
    std::string path = devicePathText(location, interfaceClass);
    if (!pathMatches(path, vendorText, productText)) continue;

    ListedDevice entry;
    entry.name = busPortName(location.bus, location.ports);
    if (!onlyName.empty() && entry.name != onlyName) continue;
    entry.where = "шина " + std::to_string(location.bus) + ", адрес " +
                  std::to_string(libusb_get_device_address(device));
    libusb_device_handle* raw = nullptr;
    const int opened = libusb_open(device, &raw);
    if (opened == LIBUSB_SUCCESS) {
      DeviceHandlePtr handle(raw);
      entry.manufacturer = readManufacturer(handle.get(), descriptor.iManufacturer);
      if (!manufacturerMatches(entry.manufacturer, manufacturer)) continue;
      // readManufacturer reads any string descriptor by its index.
      entry.product = readManufacturer(handle.get(), descriptor.iProduct);
      entry.serial = readManufacturer(handle.get(), descriptor.iSerialNumber);
    } else if (opened == LIBUSB_ERROR_ACCESS) {
      entry.accessDenied = true;
    } else {
      continue;
    }
    entry.path = std::move(path);
    entry.device = addRef(device);
    listed.push_back(std::move(entry));
  }
  return listed;
}

const ListedDevice* FindNamed(const std::vector<ListedDevice>& devices, std::string_view wanted) {
  for (const ListedDevice& d : devices)
    if (d.name == wanted) return &d;
  for (const ListedDevice& d : devices)
    if (namedBy(wanted, "", d.serial)) return &d;
  return nullptr;
}

}  // namespace brennik::usb
