#pragma once
// A programmer with a chip in its socket on umockdev's fake USB bus, served
// from this test process to the programs it starts: they inherit LD_PRELOAD
// (umockdev's preload library, set by ctest) and UMOCKDEV_DIR (set by the
// testbed), and their usbdevfs requests come back here to the handler.
#include <cstdint>
#include <vector>

#include "brennik/tests/usb/emulated_usb_device.h"
#include "emulators/programmer/manual_clock.h"
#include "emulators/programmer/programmer_model.h"

namespace installed {

class UsbProgrammerOnBus {
 public:
  // An Am29F010 (code 0120 of the sample table, 128 KB) holding `contents`.
  explicit UsbProgrammerOnBus(const std::vector<std::uint8_t>& contents) {
    model.insertChip({ChipSize, 0x01, 0x20});
    model.loadChip(0, contents);
  }
  static constexpr std::uint32_t ChipSize = 131072;

  usbtest::Testbed testbed;
  programmer_emu::ManualClock clock;
  programmer_emu::ProgrammerModel model{clock};
  usbtest::EmulatedUsbDevice device{testbed, {}, model};
};

}  // namespace installed
