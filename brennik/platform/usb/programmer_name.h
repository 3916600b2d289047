#pragma once
// How a user names one programmer among several: by where it is plugged in,
// as the kernel names a USB device ("1-1.4": bus 1, port 4 of the hub on
// port 1), or by its serial number string. Pure, so tested without USB.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brennik::usb {

// "BUS-PORT[.PORT...]"; a device with no port chain (a root hub) is "usbBUS".
std::string busPortName(std::uint8_t bus, std::span<const std::uint8_t> ports);

// A name the user gave matches by bus-port name, or by a serial the device
// has (a device without a serial string is never matched by an empty name).
bool namedBy(std::string_view wanted, std::string_view name, std::string_view serial);

}  // namespace brennik::usb
