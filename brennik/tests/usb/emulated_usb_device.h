#pragma once
// A programmer on a fake USB bus: its sysfs entry and descriptors in a
// umockdev testbed, and a usbdevfs handler that passes the URBs libusb
// submits to a ProgrammerModel. Needs the umockdev preload library.
#include <umockdev.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "emulators/programmer/programmer_model.h"

namespace usbtest {

// A umockdev testbed: the fake /sys and /dev of one test.
class Testbed {
 public:
  Testbed() : testbed_(umockdev_testbed_new()) {}
  ~Testbed() { g_object_unref(testbed_); }
  Testbed(const Testbed&) = delete;
  Testbed& operator=(const Testbed&) = delete;
  UMockdevTestbed* get() const { return testbed_; }

 private:
  UMockdevTestbed* testbed_;
};

struct DeviceSpec {
  std::string sysName = "1-1";  // also gives the port chain
  int bus = 1;
  int address = 2;
  std::uint16_t vendorId = 0x1992;
  std::uint16_t productId = 0x1995;
  std::string manufacturer = "Zentravik";
  std::string serial;  // none when empty
  // Bulk endpoints of interface 0 in descriptor order; the k-th is served as
  // pipe k of the model.
  std::vector<std::uint8_t> endpoints{0x81, 0x01, 0x82, 0x02};
};

class EmulatedUsbDevice {
 public:
  EmulatedUsbDevice(Testbed& testbed, DeviceSpec spec, programmer_emu::ProgrammerModel& model);
  ~EmulatedUsbDevice();
  EmulatedUsbDevice(const EmulatedUsbDevice&) = delete;
  EmulatedUsbDevice& operator=(const EmulatedUsbDevice&) = delete;

  // The device is pulled out: URBs under way end with -ESHUTDOWN, every later
  // request fails with ENODEV, as the kernel does.
  void unplug();
  // Pulled out by itself once `blocks` data blocks have gone to the host
  // (pipe 2), so a run in another process is cut at a known point.
  void unplugAfterDataBlocks(int blocks);
  // Gone, but without giving back the URBs under way: they are never reaped
  // and cannot be discarded.
  void vanishSilently();
  // The program that submitted the URBs under way was killed: they are given
  // up, as the kernel gives up those of a process that dies with the device
  // open. What the device took before stays taken.
  void clientGone();
  // The next `count` claims of interface 0 fail with EBUSY (another program
  // holds it).
  void refuseClaims(int count);
  // After the first `count` opens the device node stops being one (the node
  // is replaced by a directory, which open() refuses with EISDIR): the
  // device was found, then could not be opened.
  void refuseOpensAfter(int count);
  int claimRequests() const;
  // URBs the host gave up (discarded) so far.
  int discards() const;
  // Clear-halt requests for one of the four bulk endpoints so far.
  int clearedHalts() const;
  // Transfers on `pipe` submitted and not yet answered: a stalled one stays
  // here while the host waits for it.
  int unanswered(programmer_emu::Pipe pipe) const;
  // The violations the programmer saw, with what is left unread now, taken
  // off it: a test that provokes them on purpose asserts them. Whatever is
  // left when the device goes fails the test.
  std::vector<std::string> takeViolations();

 private:
  struct Urb;
  static gboolean onIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
  bool handle(UMockdevIoctlClient* client);
  void submit(UMockdevIoctlClient* client);
  void reap(UMockdevIoctlClient* client);
  void discard(UMockdevIoctlClient* client);
  void clearHalt(UMockdevIoctlClient* client);
  bool progress(Urb& urb);
  void unplugLocked();
  void answerControl(Urb& urb);

  Testbed& testbed_;
  DeviceSpec spec_;
  programmer_emu::ProgrammerModel& model_;
  std::string devnode_;
  UMockdevIoctlBase* handler_ = nullptr;

  mutable std::mutex lock_;  // the handler runs on umockdev's own thread
  std::vector<Urb> urbs_;    // submitted, not yet reaped, in submission order
  bool unplugged_ = false;
  int unplugAfterBlocks_ = -1;  // -1: stays plugged in
  int opensAllowed_ = -1;  // -1: every open succeeds
  int refuseClaims_ = 0;
  int claimRequests_ = 0;
  int discards_ = 0;
  int clearedHalts_ = 0;
};

}  // namespace usbtest
