/*
 * Finds the first device that matches the path search and whose manufacturer text equals the one
 * wanted. The walk runs with Unreadable::EndWalk, opens each candidate and reads its manufacturer
 * in the first language the device lists. It stops at the first match and returns that device with
 * an added reference, so it outlives the walk's list. The first device refused for lack of
 * permission is noted, so the caller can say where access was denied even when nothing is found.
 */
#include "brennik/platform/usb/find_device_path.h"

#include <array>

#include "brennik/platform/usb/device_identity.h"
#include "brennik/platform/usb/device_walk.h"

namespace brennik::usb {

namespace {

// A negative libusb error becomes length zero, which decodeStringDescriptor turns into the empty
// text.
int descriptorLength(int r) { return r < 0 ? 0 : r; }

}  // namespace

std::string readManufacturer(libusb_device_handle* handle, std::uint8_t stringIndex) {
  // String index zero means the device names no manufacturer.
  if (stringIndex == 0) return {};
  std::array<unsigned char, 255> buffer{};
  // String zero lists the languages; ask in the first one the device offers.
  int r = libusb_get_string_descriptor(handle, 0, 0, buffer.data(), static_cast<int>(buffer.size()));
  // At least four bytes are needed: the two-byte header and one language ID.
  if (r < 4 || buffer[1] != LIBUSB_DT_STRING) return {};
  // The language ID is little-endian: bytes 09 04 give 0x0409.
  auto language = static_cast<std::uint16_t>(buffer[2] | (buffer[3] << 8));
  r = libusb_get_string_descriptor(handle, stringIndex, language, buffer.data(), static_cast<int>(buffer.size()));
  return decodeStringDescriptor(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(descriptorLength(r))));
}

SearchResult FindDevicePath(libusb_context* context, std::string_view interfaceClass, unsigned long vendorNumber,
                            unsigned long productNumber, std::string_view manufacturer) {
  SearchResult result;
  WalkMatchingDevices(context, interfaceClass, vendorNumber, productNumber, Unreadable::EndWalk, [&](WalkedDevice& candidate) {
    std::string maker;
    libusb_device_handle* raw = nullptr;
    const int opened = libusb_open(candidate.device, &raw);
    if (opened == LIBUSB_SUCCESS) {
      DeviceHandlePtr handle(raw);
      maker = readManufacturer(handle.get(), candidate.descriptor.iManufacturer);
    } else if (opened == LIBUSB_ERROR_ACCESS && !result.accessDenied) {
      result.accessDenied = true;
      result.deniedDevice = candidate.where();
    }
    // A device that could not be opened keeps an empty maker text; returning true moves on to the
    // next candidate.
    if (!manufacturerMatches(maker, manufacturer)) return true;
    // addRef keeps the device valid after the walk's list releases it; returning false ends the
    // walk.
    result.found = FoundDevice{std::move(candidate.path), addRef(candidate.device)};
    return false;
  });
  return result;
}

}  // namespace brennik::usb
