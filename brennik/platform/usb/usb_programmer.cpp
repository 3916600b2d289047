#include "brennik/platform/usb/usb_programmer.h"

#include <thread>

#include "brennik/core/exit_codes.h"
#include "brennik/core/localized.h"
#include "brennik/platform/usb/device_identity.h"
#include "brennik/platform/usb/find_device_path.h"
#include "brennik/platform/usb/programmer_list.h"
#include "brennik/platform/usb/programmer_name.h"
#include "brennik/platform/usb/usb_programmer_list.h"
#include "brennik/platform/usb/stale_input.h"
#include "brennik/platform/usb/usb_pipes.h"

namespace brennik {

std::string UsbAccessHint(const std::string& where) {
  constexpr const char* Command =
      "sudo sh -c 'install -m 644 " BRENNIK_UDEV_RULE_PATH
      " /etc/udev/rules.d/ && udevadm control --reload-rules &&"
      " udevadm trigger --subsystem-match=usb --attr-match=idVendor=1992'";
  return fill(localized("Нет прав на доступ к программатору (USB %1). Установите правило udev одной командой и "
                        "переподключите программатор:\n  %2"),
              {where, Command});
}

namespace {

std::string accessDetail(const std::string& where) { return UsbAccessHint(where); }

using usb::UsbSession;

constexpr Text kNoDevice = Text("Не удалось получить доступ к устройству!");
constexpr Text kDeviceOpenFailed = Text("Ошибка открытия USB устройства!");
constexpr Text kPipeOpenFailed = Text("Ошибка открытия :%1!");

constexpr int kPipeAttempts = 10;
constexpr std::chrono::milliseconds kPause{100};
constexpr int kProgrammerInterface = 0;

constexpr Text kBusyDetail =
    Text("Программатор занят другой программой: его интерфейс USB захвачен (возможно, другим brennik или "
         "brennik-cli).\nЗакройте её и повторите.");

// One attempt at a pipe: the interface is ours (claimed now if not yet; the
// attempt fails while another program holds it, `claim` keeps libusb's
// answer) and its `index`-th bulk endpoint, in descriptor order, exists with
// the pipe's direction.
bool tryOpenPipe(UsbSession& session, int index, unsigned char& endpoint, int& claim) {
  if (!session.claimed) {
    claim = libusb_claim_interface(session.handle.get(), kProgrammerInterface);
    if (claim != LIBUSB_SUCCESS) return false;
    session.claimed.emplace(session.handle.get(), kProgrammerInterface);
  }
  libusb_config_descriptor* raw = nullptr;
  if (libusb_get_active_config_descriptor(libusb_get_device(session.handle.get()), &raw) != LIBUSB_SUCCESS)
    return false;
  usb::ConfigPtr config(raw);
  for (int i = 0; i < config->bNumInterfaces; ++i) {
    const libusb_interface& iface = config->interface[i];
    if (iface.num_altsetting < 1 || iface.altsetting[0].bInterfaceNumber != kProgrammerInterface) continue;
    const libusb_interface_descriptor& alt = iface.altsetting[0];
    int bulkSeen = 0;
    for (int e = 0; e < alt.bNumEndpoints; ++e) {
      const libusb_endpoint_descriptor& ep = alt.endpoint[e];
      if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
      if (bulkSeen++ != index) continue;
      const bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
      if (in != isInPipe(static_cast<Pipe>(index))) return false;
      endpoint = ep.bEndpointAddress;
      return true;
    }
  }
  return false;
}

void OpenPipe(UsbSession& session, const std::string& devicePath, int index,
              const std::function<void(std::chrono::milliseconds)>& sleep) {
  const std::string path = usb::pipePath(devicePath, index);
  int claim = LIBUSB_SUCCESS;
  for (int attempt = 0; attempt < kPipeAttempts; ++attempt) {
    if (tryOpenPipe(session, index, session.endpoints[static_cast<std::size_t>(index)], claim)) return;
    sleep(kPause);
  }
  if (claim == LIBUSB_ERROR_BUSY) {
    throw ProgrammerUnavailable(exit_code::Fatal, fill(kPipeOpenFailed.str(), {path}), Unavailable::Busy, kBusyDetail.str());
  }
  throw ProgramEnd(exit_code::Fatal, fill(kPipeOpenFailed.str(), {path}));
}

// The programmer the user named, as a search result: found, or present but
// not ours to open. A name nothing answers to is a bad argument.
usb::SearchResult FindNamedDevice(libusb_context* context, const std::string& wanted) {
  // A bus-port name is found without opening the other programmers, which
  // may be busy (brennik-cli --all opens each from its own thread); a serial
  // needs every programmer's strings.
  auto devices = usb::ListDevices(context, usb::kInterfaceClass, usb::kVendorNumber, usb::kProductNumber,
                                  usb::kManufacturer, wanted);
  if (devices.empty()) {
    devices = usb::ListDevices(context, usb::kInterfaceClass, usb::kVendorNumber, usb::kProductNumber,
                               usb::kManufacturer);
  }
  const usb::ListedDevice* named = usb::FindNamed(devices, wanted);
  if (named == nullptr) {
    std::vector<std::string> names;
    for (const usb::ListedDevice& d : devices) names.push_back(d.name);
    throw UnknownProgrammer(exit_code::Usage, wanted, std::move(names));
  }
  usb::SearchResult result;
  if (named->accessDenied) {
    result.accessDenied = true;
    result.deniedDevice = named->where;
  } else {
    result.found = usb::FoundDevice{named->path, usb::addRef(named->device.get())};
  }
  return result;
}

// The record of this programmer's open write: named by where it is
// plugged in, and naming the device as enumerated now.
std::unique_ptr<OpenWriteRecord> writeRecord(const UsbOpenOptions& options, const usb::FoundDevice& found) {
  std::optional<std::filesystem::path> folder = options.recordFolder;
  if (folder->empty()) folder = usb::WriteRecordFolder();
  if (!folder) return nullptr;
  libusb_device* device = found.device.get();
  std::uint8_t ports[8];
  const int depth = libusb_get_port_numbers(device, ports, sizeof ports);
  const std::uint8_t bus = libusb_get_bus_number(device);
  const std::string name = usb::busPortName(bus, std::span<const std::uint8_t>(ports, depth > 0 ? static_cast<std::size_t>(depth) : 0));
  const std::string enumerated = std::to_string(bus) + "." + std::to_string(libusb_get_device_address(device));
  return std::make_unique<usb::WriteRecordFile>(*folder, name, enumerated, options.writer.value_or(usb::CurrentWriter()));
}

}  // namespace

std::unique_ptr<Pipes> openProgrammer(const UsbOpenOptions& options) {
  const std::function<void(std::chrono::milliseconds)> sleep =
      options.sleep ? options.sleep : [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };

  auto session = std::make_shared<UsbSession>();
  session->cancelLimit = options.cancelLimit;
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) throw ProgramEnd(exit_code::Fatal, kNoDevice.str());
  session->context.reset(context);

  usb::SearchResult search = options.device.empty()
                                 ? usb::FindDevicePath(context, usb::kInterfaceClass, usb::kVendorNumber,
                                                       usb::kProductNumber, usb::kManufacturer)
                                 : FindNamedDevice(context, options.device);
  if (!search.found) {
    if (search.accessDenied) throw UsbAccessDenied(exit_code::Fatal, kNoDevice.str(), accessDetail(search.deniedDevice));
    throw ProgrammerUnavailable(exit_code::Fatal, kNoDevice.str(), Unavailable::NotOnBus, NotOnBusDetail.str());
  }

  libusb_device_handle* raw = nullptr;
  int opened = libusb_open(search.found->device.get(), &raw);
  if (opened == LIBUSB_ERROR_ACCESS) {
    libusb_device* device = search.found->device.get();
    throw UsbAccessDenied(exit_code::Fatal, kDeviceOpenFailed.str(),
                          accessDetail(fill(localized("шина %1, адрес %2"),
                                            {std::to_string(libusb_get_bus_number(device)),
                                             std::to_string(libusb_get_device_address(device))})));
  }
  if (opened != LIBUSB_SUCCESS) {
    throw ProgrammerUnavailable(exit_code::Fatal, kDeviceOpenFailed.str(), Unavailable::NotOpened,
                                fill(localized("Программатор найден, но не открылся (libusb: %1).\n"
                                               "Отключите его и подключите снова."),
                                     {libusb_error_name(opened)}));
  }
  session->handle.reset(raw);
  // A kernel driver bound to the interface is set aside when we claim it.
  libusb_set_auto_detach_kernel_driver(raw, 1);

  for (int index = 0; index < 4; ++index) {
    OpenPipe(*session, search.found->path, index, sleep);
    sleep(kPause);
  }
  // What a killed run or a stall left behind: halted endpoints fail every
  // transfer, an answer nobody read would be taken for the first one, and a
  // write still expecting data would take the first command as data.
  for (Pipe pipe : {Pipe::Answer, Pipe::Command, Pipe::DataIn, Pipe::DataOut}) session->clearHalt(pipe);
  std::unique_ptr<OpenWriteRecord> record = writeRecord(options, *search.found);
  const LeftOpen::Kind left = record ? record->takeLeftOpen().kind : LeftOpen::Kind::None;
  auto pipes = std::make_unique<usb::UsbPipes>(std::move(session), std::move(record));
  // A programmer in a write (left by a killed run, or another process's)
  // has nothing to read off, and a read of its data-in pipe is none of the
  // protocol's; the first operation finishes a write that is owed.
  if (left != LeftOpen::Kind::Owed && left != LeftOpen::Kind::WriterAlive) {
    SteadyClock steady;
    const usb::StaleInput stale = usb::ReadOffStaleInput(*pipes, options.clock ? *options.clock : steady,
                                                         {options.staleWait, options.staleTotal});
    if (options.onStaleInput) options.onStaleInput(stale);
  }
  return pipes;
}

}  // namespace brennik
