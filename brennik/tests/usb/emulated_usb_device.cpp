/*
 * Emulates a USB programmer inside a umockdev testbed. The constructor adds a device record, with
 * hex-encoded descriptors that create the device node, and attaches an ioctl handler to that node.
 * Each usbdevfs request then reaches onIoctl on umockdev's thread and is dispatched by handle
 * under lock_. Control URBs are answered at once from built-in string descriptors, while bulk URBs
 * are mapped to model pipes by endpoint position and driven through ProgrammerModel from submit
 * and reap. Submitted URBs wait in urbs_ until reaped, and the test hooks only set counters and
 * flags that the handler reads on later requests.
 */
#include "brennik/tests/usb/emulated_usb_device.h"

#include "testsupport/emulator_witness.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace usbtest {

using programmer_emu::PipeResult;

namespace {

// usbdevfs capabilities we offer: one URB per bulk transfer of any length,
// and URBs stay reapable after a disconnect.
constexpr std::uint32_t kCapabilities = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                        USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
// The one language id returned for string index 0, which tells the host which language to ask the
// other strings in.
constexpr std::uint16_t kLanguage = 0x0409;
// A control URB's buffer starts with the setup packet; any answer goes after these bytes.
constexpr std::size_t kSetupSize = 8;

// Little-endian, as USB descriptors are: 0x1992 is appended as 0x92, then 0x19.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The sysfs "descriptors" file: device descriptor, then the configuration
// with interface 0 and its bulk endpoints.
std::vector<std::uint8_t> descriptors(const DeviceSpec& spec) {
  std::vector<std::uint8_t> d{18, 1};
  put16(d, 0x0200);
  d.insert(d.end(), {0xFF, 0x00, 0x00, 64});
  put16(d, spec.vendorId);
  put16(d, spec.productId);
  put16(d, 0x0100);
  // Index 3 is offered only with a serial, and answerControl answers index 3 only then, so the
  // host is never pointed at a string it cannot fetch.
  const std::uint8_t serialIndex = spec.serial.empty() ? 0 : 3;
  d.insert(d.end(), {1, 2, serialIndex, 1});  // iManufacturer, iProduct, iSerial, one configuration
  const auto endpoints = static_cast<std::uint8_t>(spec.endpoints.size());
  d.insert(d.end(), {9, 2});
  // wTotalLength is the configuration's 9 bytes, the interface's 9 and 7 per endpoint, since each
  // loop pass appends 4+2+1 bytes. The four default endpoints give 46.
  put16(d, static_cast<std::uint16_t>(9 + 9 + 7 * endpoints));
  d.insert(d.end(), {1, 1, 0, 0x80, 50});
  d.insert(d.end(), {9, 4, 0, 0, endpoints, 0xFF, 0x00, 0x00, 0});
  for (std::uint8_t address : spec.endpoints) {
    d.insert(d.end(), {7, 5, address, 0x02});
    put16(d, 512);
    d.push_back(0);
  }
  return d;
}

// The length byte counts itself, the type byte and 2 bytes per character; each char is widened to
// one 16-bit unit, so only ASCII text arrives unchanged. "Zen" gives {8,3,'Z',0,'e',0,'n',0}.
std::vector<std::uint8_t> stringDescriptor(const std::string& ascii) {
  std::vector<std::uint8_t> d{static_cast<std::uint8_t>(2 + 2 * ascii.size()), 3};
  for (char c : ascii) put16(d, static_cast<std::uint8_t>(c));
  return d;
}

// Zero-padded as usbfs names buses and devices: 1 gives "001".
std::string threeDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", n);
  return text;
}

}  // namespace

// One submitted URB kept until reaped. Its two umockdev data references must be released exactly
// once, by reap, clientGone or the destructor.
struct EmulatedUsbDevice::Urb {
  UMockdevIoctlData* urb = nullptr;     // the usbdevfs_urb in the client, with its buffer as child
  UMockdevIoctlData* buffer = nullptr;
  int pipe = -1;                        // -1: control endpoint
  // Once set, status and actual are final and reap may hand the URB back.
  bool done = false;
  int status = 0;
  int actual = 0;
};

EmulatedUsbDevice::EmulatedUsbDevice(Testbed& testbed, DeviceSpec spec, programmer_emu::ProgrammerModel& model)
    : testbed_(testbed), spec_(std::move(spec)), model_(model) {
  // Bus 1, address 2 gives "/dev/bus/usb/001/002".
  devnode_ = "/dev/bus/usb/" + threeDigits(spec_.bus) + "/" + threeDigits(spec_.address);
  char ids[2][8];
  std::snprintf(ids[0], sizeof ids[0], "%04x", spec_.vendorId);
  std::snprintf(ids[1], sizeof ids[1], "%04x", spec_.productId);
  // Two lowercase hex digits per descriptor byte, the form the H: line of the record takes.
  std::string hex;
  for (std::uint8_t byte : descriptors(spec_)) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  // The record form, since only it creates the device node in the fake /dev.
  const std::string record = "P: /devices/" + spec_.sysName + "\n" +
                             "N: " + devnode_.substr(5) + "\n" +
                             "E: SUBSYSTEM=usb\n"
                             "E: DEVTYPE=usb_device\n"
                             "E: DEVNAME=" + devnode_ + "\n" +
                             "E: BUSNUM=" + threeDigits(spec_.bus) + "\n" +
                             "E: DEVNUM=" + threeDigits(spec_.address) + "\n" +
                             "E: PRODUCT=" + ids[0] + "/" + ids[1] + "/100\n" +
                             "A: idVendor=" + ids[0] + "\n" +
                             "A: idProduct=" + ids[1] + "\n" +
                             "A: busnum=" + std::to_string(spec_.bus) + "\n" +
                             "A: devnum=" + std::to_string(spec_.address) + "\n" +
                             "A: speed=480\n"
                             "A: bConfigurationValue=1\n"
                             "A: manufacturer=" + spec_.manufacturer + "\n" +
                             "H: descriptors=" + hex + "\n";
  GError* error = nullptr;
  // The error text is copied before clearing; no handler exists yet, so nothing else needs
  // releasing.
  if (!umockdev_testbed_add_from_string(testbed_.get(), record.c_str(), &error)) {
    std::string why = error != nullptr ? error->message : "?";
    g_clear_error(&error);
    throw std::runtime_error("umockdev could not add " + spec_.sysName + ": " + why);
  }

  handler_ = umockdev_ioctl_base_new();
  // `this` is the signal's user data, so the object must stay alive while attached; the destructor
  // detaches before anything else.
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(&EmulatedUsbDevice::onIoctl), this);
  if (!umockdev_testbed_attach_ioctl(testbed_.get(), devnode_.c_str(), handler_, &error)) {
    std::string why = error != nullptr ? error->message : "?";
    g_clear_error(&error);
    // A throwing constructor runs no destructor, so the handler is released here.
    g_object_unref(handler_);
    throw std::runtime_error("umockdev could not attach to " + devnode_ + ": " + why);
  }
}

// Detaching first stops further ioctl callbacks, so none can touch members during teardown; URBs
// never reaped are released last.
EmulatedUsbDevice::~EmulatedUsbDevice() {
  umockdev_testbed_detach_ioctl(testbed_.get(), devnode_.c_str(), nullptr);
  testsupport::ExpectNoViolations(model_, spec_.sysName);
  std::lock_guard lock(lock_);
  for (Urb& u : urbs_) {
    g_object_unref(u.buffer);
    g_object_unref(u.urb);
  }
  g_object_unref(handler_);
}

void EmulatedUsbDevice::unplug() {
  std::lock_guard lock(lock_);
  unplugLocked();
}

// Counted down in progress on each finished DataIn transfer; zero or negative leaves it off.
void EmulatedUsbDevice::unplugAfterDataBlocks(int blocks) {
  std::lock_guard lock(lock_);
  unplugAfterBlocks_ = blocks;
}

// The caller holds lock_. Only pending URBs change: bulk ones are cancelled in the model before
// being ended, and finished ones keep their own result for reap.
void EmulatedUsbDevice::unplugLocked() {
  unplugged_ = true;
  for (Urb& u : urbs_) {
    if (u.done) continue;
    if (u.pipe >= 0) model_.cancel(static_cast<programmer_emu::Pipe>(u.pipe));
    u.done = true;
    u.status = -ESHUTDOWN;
  }
}

// Unlike unplug, URBs are dropped without ever being reaped, and the device stays plugged in.
// Pending bulk ones are cancelled in the model first.
void EmulatedUsbDevice::clientGone() {
  std::lock_guard lock(lock_);
  for (Urb& u : urbs_) {
    if (!u.done && u.pipe >= 0) model_.cancel(static_cast<programmer_emu::Pipe>(u.pipe));
    g_object_unref(u.buffer);
    g_object_unref(u.urb);
  }
  urbs_.clear();
}

// The session is ended in the model first, so the list taken includes what only its end reveals.
std::vector<std::string> EmulatedUsbDevice::takeViolations() {
  model_.endOfSession();
  return model_.takeViolations();
}

void EmulatedUsbDevice::refuseOpensAfter(int count) {
  std::lock_guard lock(lock_);
  opensAllowed_ = count;
}

// Pending URBs stay not done, so reap skips them and reports ENODEV, and a discard is refused with
// ENODEV by handle.
void EmulatedUsbDevice::vanishSilently() {
  std::lock_guard lock(lock_);
  unplugged_ = true;
}

void EmulatedUsbDevice::refuseClaims(int count) {
  std::lock_guard lock(lock_);
  refuseClaims_ = count;
}

int EmulatedUsbDevice::claimRequests() const {
  std::lock_guard lock(lock_);
  return claimRequests_;
}

int EmulatedUsbDevice::clearedHalts() const {
  std::lock_guard lock(lock_);
  return clearedHalts_;
}

// Only URBs still pending count; finished but unreaped ones do not.
int EmulatedUsbDevice::unanswered(programmer_emu::Pipe pipe) const {
  std::lock_guard lock(lock_);
  int count = 0;
  for (const Urb& u : urbs_) {
    if (u.pipe == static_cast<int>(pipe) && !u.done) ++count;
  }
  return count;
}

int EmulatedUsbDevice::discards() const {
  std::lock_guard lock(lock_);
  return discards_;
}

// Static trampoline for the GObject signal: `self` is the `this` given to g_signal_connect.
gboolean EmulatedUsbDevice::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  return static_cast<EmulatedUsbDevice*>(self)->handle(client) ? TRUE : FALSE;
}

bool EmulatedUsbDevice::handle(UMockdevIoctlClient* client) {
  // The whole request runs under lock_, so test-thread hooks never see a half-handled request.
  std::lock_guard lock(lock_);
  const gulong request = umockdev_ioctl_client_get_request(client);
  // After an unplug only reaps get through, so the host can still collect URBs ended with
  // -ESHUTDOWN.
  if (unplugged_ && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return true;
  }
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      // libusb asks for the capabilities first thing in every open.
      if (opensAllowed_ > 0 && --opensAllowed_ == 0) {
        // Still inside the testbed, so the open cannot reach a real device.
        gchar* root = umockdev_testbed_get_root_dir(testbed_.get());  // ours to free
        const std::string node = std::string(root) + devnode_;
        g_free(root);
        ::unlink(node.c_str());
        ::mkdir(node.c_str(), 0755);
      }
      UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
      UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
      // The capability word could not be reached in the client's memory; false is returned rather
      // than completing the request.
      if (caps == nullptr) return false;
      std::uint32_t value = kCapabilities;
      std::memcpy(caps->data, &value, sizeof value);
      g_object_unref(caps);
      umockdev_ioctl_client_complete(client, 0, 0);
      return true;
    }
    case USBDEVFS_CLAIMINTERFACE:
      // Every claim is counted, refused or not.
      ++claimRequests_;
      if (refuseClaims_ > 0) {
        --refuseClaims_;
        umockdev_ioctl_client_complete(client, -1, EBUSY);
      } else {
        umockdev_ioctl_client_complete(client, 0, 0);
      }
      return true;
    case USBDEVFS_RELEASEINTERFACE:
      umockdev_ioctl_client_complete(client, 0, 0);
      return true;
    case USBDEVFS_CLEAR_HALT:
      clearHalt(client);
      return true;
    case USBDEVFS_GETDRIVER:
    case USBDEVFS_IOCTL:
      // No kernel driver holds the interface.
      umockdev_ioctl_client_complete(client, -1, ENODATA);
      return true;
    case USBDEVFS_SUBMITURB:
      submit(client);
      return true;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
      reap(client);
      return true;
    case USBDEVFS_DISCARDURB:
      discard(client);
      return true;
    default:
      umockdev_ioctl_client_complete(client, -1, ENOTTY);
      return true;
  }
}

// Resolves the client's urb struct, then the buffer it points at with its declared length. Each
// failure releases what was already resolved and completes with EFAULT.
void EmulatedUsbDevice::submit(UMockdevIoctlClient* client) {
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
  if (urbData == nullptr) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
  UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                                          static_cast<gsize>(urb->buffer_length), nullptr);
  if (buffer == nullptr) {
    g_object_unref(urbData);
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  Urb u;
  u.urb = urbData;
  u.buffer = buffer;
  if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
    answerControl(u);
  } else if (urb->type == USBDEVFS_URB_TYPE_BULK) {
    // Only the first four endpoints map to pipes. With the default {0x81,0x01,0x82,0x02}, address
    // 0x82 is pipe 2; an address not found leaves pipe at -1.
    for (std::size_t k = 0; k < spec_.endpoints.size() && k < 4; ++k)
      if (spec_.endpoints[k] == urb->endpoint) u.pipe = static_cast<int>(k);
    if (u.pipe < 0) {
      g_object_unref(buffer);
      g_object_unref(urbData);
      umockdev_ioctl_client_complete(client, -1, ENOENT);
      return;
    }
  } else {
    g_object_unref(buffer);
    g_object_unref(urbData);
    umockdev_ioctl_client_complete(client, -1, EINVAL);
    return;
  }
  // A bulk transfer starts when it is submitted, so the model numbers
  // transfers in submission order however the host reaps them.
  if (u.pipe >= 0) progress(u);
  // The list keeps submission order, which reap scans.
  urbs_.push_back(u);
  umockdev_ioctl_client_complete(client, 0, 0);
}

// Only the first four endpoints can be cleared; a match is counted and the halt cleared on that
// model pipe, and an unknown address fails with ENOENT uncounted.
void EmulatedUsbDevice::clearHalt(UMockdevIoctlClient* client) {
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  UMockdevIoctlData* endpoint = umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned int), nullptr);
  if (endpoint == nullptr) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  unsigned int address = 0;
  std::memcpy(&address, endpoint->data, sizeof address);
  g_object_unref(endpoint);
  for (std::size_t k = 0; k < spec_.endpoints.size() && k < 4; ++k) {
    if (spec_.endpoints[k] != address) continue;
    ++clearedHalts_;
    model_.clearHalt(static_cast<programmer_emu::Pipe>(k));
    umockdev_ioctl_client_complete(client, 0, 0);
    return;
  }
  umockdev_ioctl_client_complete(client, -1, ENOENT);
}

void EmulatedUsbDevice::answerControl(Urb& u) {
  // A control URB is always finished here, either answered or stalled.
  u.done = true;
  auto* data = u.buffer->data;
  const auto length = static_cast<std::size_t>(u.buffer->data_len);
  if (length < kSetupSize) {
    u.status = -EPIPE;
    return;
  }
  const std::uint8_t requestType = data[0];
  const std::uint8_t request = data[1];
  // wValue is little-endian in setup bytes 2 and 3: its high byte is the descriptor type and its
  // low byte the index.
  const auto value = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
  const std::uint8_t descriptorType = static_cast<std::uint8_t>(value >> 8);
  const std::uint8_t index = static_cast<std::uint8_t>(value & 0xFF);
  std::vector<std::uint8_t> answer;
  // Only a standard device-to-host GET_DESCRIPTOR for a string is answered.
  if (requestType == 0x80 && request == 6 && descriptorType == 3) {
    if (index == 0)
      answer = {4, 3, static_cast<std::uint8_t>(kLanguage & 0xFF), static_cast<std::uint8_t>(kLanguage >> 8)};
    else if (index == 1)
      answer = stringDescriptor(spec_.manufacturer);
    else if (index == 2)
      answer = stringDescriptor("Programmer");
    else if (index == 3 && !spec_.serial.empty())
      answer = stringDescriptor(spec_.serial);
  }
  if (answer.empty()) {
    u.status = -EPIPE;  // a stall, as a device answers a request it does not know
    return;
  }
  // The answer is cut to the room after the setup packet: a 10-byte buffer gets 2 bytes. actual
  // excludes the setup packet.
  const std::size_t n = std::min(answer.size(), length - kSetupSize);
  std::memcpy(data + kSetupSize, answer.data(), n);
  u.actual = static_cast<int>(n);
}

// Returns false while the model is not ready, leaving the URB pending to be tried again at the
// next reap. The span points into the client's buffer, so the model reads OUT data or fills IN
// data in place.
bool EmulatedUsbDevice::progress(Urb& u) {
  if (u.done) return true;
  const auto pipe = static_cast<programmer_emu::Pipe>(u.pipe);
  std::span<std::uint8_t> bytes(u.buffer->data, static_cast<std::size_t>(u.buffer->data_len));
  const PipeResult r = brennik::isInPipe(pipe) ? model_.takeIn(pipe, bytes) : model_.acceptOut(pipe, bytes);
  if (r.status == PipeResult::Status::NotReady) return false;
  u.done = true;
  u.actual = static_cast<int>(r.count);
  // A halted endpoint answers with a STALL handshake, which the kernel reports as EPIPE.
  u.status = r.status == PipeResult::Status::Completed ? 0 : r.status == PipeResult::Status::Stalled ? -EPIPE : -EPROTO;
  // Any finished DataIn result counts. With 3, the third such transfer is already done when
  // unplugLocked runs, so it is skipped there and reaps with its own result.
  if (pipe == programmer_emu::Pipe::DataIn && unplugAfterBlocks_ > 0 && --unplugAfterBlocks_ == 0) {
    // This block still reaches the host; the device is gone after it.
    unplugLocked();
  }
  return true;
}

void EmulatedUsbDevice::reap(UMockdevIoctlClient* client) {
  for (auto it = urbs_.begin(); it != urbs_.end(); ++it) {
    // While plugged in, each pending URB gets another try, so a later URB that finished can be
    // reaped before an earlier one still waiting. Once unplugged, the model is not called at all.
    if (unplugged_ ? !it->done : !progress(*it)) continue;
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    UMockdevIoctlData* slot = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
    if (slot == nullptr) {
      umockdev_ioctl_client_complete(client, -1, EFAULT);
      return;
    }
    auto* urb = reinterpret_cast<usbdevfs_urb*>(it->urb->data);
    urb->status = it->status;
    urb->actual_length = it->actual;
    // The result goes into the client's urb copy, and the client's own pointer to it is put in the
    // reap slot.
    umockdev_ioctl_data_set_ptr(slot, 0, it->urb);
    g_object_unref(slot);
    g_object_unref(it->buffer);
    g_object_unref(it->urb);
    // Erasing invalidates the iterator, so the loop returns at once.
    urbs_.erase(it);
    umockdev_ioctl_client_complete(client, 0, 0);
    return;
  }
  // With nothing finished: EAGAIN while plugged in, ENODEV after an unplug.
  umockdev_ioctl_client_complete(client, -1, unplugged_ ? ENODEV : EAGAIN);
}

void EmulatedUsbDevice::discard(UMockdevIoctlClient* client) {
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  gulong address = 0;
  // The argument is the client's address of the urb, compared with each entry's client_addr; at
  // most the bytes present are copied.
  std::memcpy(&address, arg->data, std::min(sizeof address, static_cast<std::size_t>(arg->data_len)));
  for (Urb& u : urbs_) {
    if (u.urb->client_addr != address || u.done) continue;
    ++discards_;
    if (u.pipe >= 0) model_.cancel(static_cast<programmer_emu::Pipe>(u.pipe));
    // The discarded URB stays listed and must still be reaped, carrying -ENOENT and no bytes. A
    // URB already finished, or an unknown one, fails with EINVAL.
    u.done = true;
    u.status = -ENOENT;
    u.actual = 0;
    umockdev_ioctl_client_complete(client, 0, 0);
    return;
  }
  umockdev_ioctl_client_complete(client, -1, EINVAL);
}

}  // namespace usbtest
