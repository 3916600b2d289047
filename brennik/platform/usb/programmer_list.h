#pragma once
// Every programmer present, for choosing one by name and for running on all.
#include <libusb.h>

#include <string>
#include <string_view>
#include <vector>

#include "brennik/platform/usb/find_device_path.h"

namespace brennik::usb {

struct ListedDevice {
  std::string name;  // busPortName()
  std::string manufacturer;
  std::string product;
  std::string serial;  // "" when it has none
  // Its IDs are the programmer's but this user may not open it, so its
  // strings are unknown (and blank).
  bool accessDenied = false;
  std::string where;  // "шина 1, адрес 5"
  std::string path;   // the device path text of devicePathText()
  DeviceRef device;
};

// The devices with the programmer's IDs whose maker string is exactly
// `manufacturer`, plus those with its IDs that may not be opened, in the
// order the search meets them. A device whose descriptor or port chain cannot
// be read is left out. With `onlyName`, only the device of that bus-port
// name is looked at: no other device is opened (it may be in use by another
// thread of ours).
std::vector<ListedDevice> ListDevices(libusb_context* context, std::string_view interfaceClass,
                                      unsigned long vendorNumber, unsigned long productNumber,
                                      std::string_view manufacturer, std::string_view onlyName = {});

// The listed device a user's name means: a bus-port name first, then a serial.
// nullptr when no device answers to it.
const ListedDevice* FindNamed(const std::vector<ListedDevice>& devices, std::string_view wanted);

}  // namespace brennik::usb
