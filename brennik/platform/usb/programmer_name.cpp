/*
 * Builds kernel-style bus-port names and matches a user's name against a name or serial.
 */
#include "brennik/platform/usb/programmer_name.h"

namespace brennik::usb {

std::string busPortName(std::uint8_t bus, std::span<const std::uint8_t> ports) {
  if (ports.empty()) return "usb" + std::to_string(bus);
  // Bus 1 with ports {1, 4} gives "1-1" and then ".4", so "1-1.4".
  std::string name = std::to_string(bus) + "-";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i > 0) name += '.';
    name += std::to_string(ports[i]);
  }
  return name;
}

bool namedBy(std::string_view wanted, std::string_view name, std::string_view serial) {
  if (wanted.empty()) return false;
  return wanted == name || wanted == serial;
}

}  // namespace brennik::usb
