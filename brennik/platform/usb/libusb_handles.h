/*
 * Each deleter hands a pointer back to the libusb call that frees it, so these unique_ptr types
 * release context, device reference, handle, config descriptor and transfer when they go out of
 * scope. DeviceList owns the enumerated array, and each entry stays valid only while the list
 * lives unless addRef takes its own reference. ClaimedInterface keeps the handle without owning
 * it.
 */
#pragma once
// Owners for every libusb handle we hold, so no path can leak one.
#include <libusb.h>

#include <cstddef>
#include <memory>

namespace brennik::usb {

struct ContextDeleter {
  void operator()(libusb_context* context) const { libusb_exit(context); }
};
using ContextPtr = std::unique_ptr<libusb_context, ContextDeleter>;

struct DeviceRefDeleter {
  void operator()(libusb_device* device) const { libusb_unref_device(device); }
};
using DeviceRef = std::unique_ptr<libusb_device, DeviceRefDeleter>;

// libusb_ref_device adds a reference, so the returned DeviceRef keeps a device taken from a
// DeviceList usable after the list is freed.
inline DeviceRef addRef(libusb_device* device) { return DeviceRef(libusb_ref_device(device)); }

struct DeviceHandleDeleter {
  void operator()(libusb_device_handle* handle) const { libusb_close(handle); }
};
using DeviceHandlePtr = std::unique_ptr<libusb_device_handle, DeviceHandleDeleter>;

struct ConfigDeleter {
  void operator()(libusb_config_descriptor* config) const { libusb_free_config_descriptor(config); }
};
using ConfigPtr = std::unique_ptr<libusb_config_descriptor, ConfigDeleter>;

struct TransferDeleter {
  void operator()(libusb_transfer* transfer) const { libusb_free_transfer(transfer); }
};
using TransferPtr = std::unique_ptr<libusb_transfer, TransferDeleter>;

// The list of devices present; each entry is referenced while the list lives.
class DeviceList {
 public:
  explicit DeviceList(libusb_context* context) {
    ssize_t n = libusb_get_device_list(context, &list_);
    // A negative n is a libusb error: the count becomes zero and ok() false, so a loop over size()
    // visits nothing.
    count_ = n < 0 ? 0 : static_cast<std::size_t>(n);
    ok_ = n >= 0;
  }
  ~DeviceList() {
    // The 1 unreferences every listed device, so any device kept past the list must have been
    // addRef'd first.
    if (list_ != nullptr) libusb_free_device_list(list_, 1);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  bool ok() const { return ok_; }
  std::size_t size() const { return count_; }
  // Not bounds-checked: i must be below size().
  libusb_device* operator[](std::size_t i) const { return list_[i]; }

 private:
  libusb_device** list_ = nullptr;
  std::size_t count_ = 0;
  bool ok_ = false;
};

// A claimed interface, released when destroyed (before its handle closes).
class ClaimedInterface {
 public:
  ClaimedInterface(libusb_device_handle* handle, int number) : handle_(handle), number_(number) {}
  ~ClaimedInterface() { libusb_release_interface(handle_, number_); }
  ClaimedInterface(const ClaimedInterface&) = delete;
  ClaimedInterface& operator=(const ClaimedInterface&) = delete;

 private:
  libusb_device_handle* handle_;
  int number_;
};

}  // namespace brennik::usb
