#include "vestral/platform/low_latency_mode.h"

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace vestral {
namespace {
constexpr int LowLatency = ASYNC_LOW_LATENCY;
}  // namespace

std::optional<int> IoctlSerialFlags::read() {
  serial_struct serial{};
  if (::ioctl(fd_, TIOCGSERIAL, &serial) != 0) return std::nullopt;
  return serial.flags;
}

bool IoctlSerialFlags::write(int flags) {
  // The other fields go back as the driver gave them.
  serial_struct serial{};
  if (::ioctl(fd_, TIOCGSERIAL, &serial) != 0) return false;
  serial.flags = flags;
  return ::ioctl(fd_, TIOCSSERIAL, &serial) == 0;
}

LowLatencyMode::LowLatencyMode(std::unique_ptr<SerialDriverFlags> flags) : flags_(std::move(flags)) {
  const std::optional<int> now = flags_->read();
  if (!now || (*now & LowLatency) != 0) return;
  changed_ = flags_->write(*now | LowLatency);
}

LowLatencyMode::~LowLatencyMode() {
  if (!changed_) return;
  // Only the bit this object set: whatever else changed meanwhile stays.
  if (const std::optional<int> now = flags_->read()) flags_->write(*now & ~LowLatency);
}

}  // namespace vestral
