#include "brennik/platform/usb/find_device_path.h"

#include <array>

#include "brennik/platform/usb/device_identity.h"

namespace brennik::usb {

namespace {

constexpr int kMaxPortDepth = 7;  // USB allows at most seven tiers

int descriptorLength(int r) { return r < 0 ? 0 : r; }

}  // namespace

std::string readManufacturer(libusb_device_handle* handle, std::uint8_t stringIndex) {
  if (stringIndex == 0) return {};
  std::array<unsigned char, 255> buffer{};
  // String zero lists the languages; ask in the first one the device offers.
  int r = libusb_get_string_descriptor(handle, 0, 0, buffer.data(), static_cast<int>(buffer.size()));
  if (r < 4 || buffer[1] != LIBUSB_DT_STRING) return {};
  auto language = static_cast<std::uint16_t>(buffer[2] | (buffer[3] << 8));
  r = libusb_get_string_descriptor(handle, stringIndex, language, buffer.data(), static_cast<int>(buffer.size()));
  return decodeStringDescriptor(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(descriptorLength(r))));
}

SearchResult FindDevicePath(libusb_context* context, std::string_view interfaceClass, unsigned long vendorNumber,
                            unsigned long productNumber, std::string_view manufacturer) {
  SearchResult result;
  const std::string vendorText = searchText("vid_", vendorNumber);
  const std::string productText = searchText("pid_", productNumber);

  DeviceList devices(context);
  if (!devices.ok()) return result;

  for (std::size_t i = 0; i < devices.size(); ++i) {
    libusb_device* device = devices[i];
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return result;
    std::array<std::uint8_t, kMaxPortDepth> ports{};
    int depth = libusb_get_port_numbers(device, ports.data(), static_cast<int>(ports.size()));
    if (depth < 0) return result;

    UsbLocation location;
    location.vendorId = descriptor.idVendor;
    location.productId = descriptor.idProduct;
    location.bus = libusb_get_bus_number(device);
    location.ports.assign(ports.begin(), ports.begin() + depth);
    std::string path = devicePathText(location, interfaceClass);

    // Both tests must pass; testing the path first spares opening every
    // keyboard and hub on the machine just to read its maker.
    if (!pathMatches(path, vendorText, productText)) continue;

    std::string maker;
    libusb_device_handle* raw = nullptr;
    int opened = libusb_open(device, &raw);
    if (opened == LIBUSB_SUCCESS) {
      DeviceHandlePtr handle(raw);
      maker = readManufacturer(handle.get(), descriptor.iManufacturer);
    } else if (opened == LIBUSB_ERROR_ACCESS && !result.accessDenied) {
      result.accessDenied = true;
      result.deniedDevice = "шина " + std::to_string(location.bus) + ", адрес " +
                            std::to_string(libusb_get_device_address(device));
    }
    if (!manufacturerMatches(maker, manufacturer)) continue;

    result.found = FoundDevice{std::move(path), addRef(device)};
    return result;
  }
  return result;
}

}  // namespace brennik::usb
