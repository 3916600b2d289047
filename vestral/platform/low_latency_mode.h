#pragma once
// Low-latency mode of a serial driver for the time a port is open. A USB
// serial adapter holds what it receives until its latency timer runs out
// (often 16 ms) unless the driver is told to hand bytes on at once; byte by
// byte, every echo would cost that much. Where the driver knows the flag
// (ASYNC_LOW_LATENCY through TIOCGSERIAL/TIOCSSERIAL) it is set for the run
// and put back as found at the end; elsewhere (a pseudo-terminal, most
// UARTs) nothing changes and nothing is said: the mode only saves time.
#include <memory>
#include <optional>

namespace vestral {

// The driver's serial flags (serial_struct.flags).
class SerialDriverFlags {
 public:
  virtual ~SerialDriverFlags() = default;
  // nullopt when the driver keeps no such flags or will not tell them.
  virtual std::optional<int> read() = 0;
  // False when the driver refuses the change.
  virtual bool write(int flags) = 0;
};

// The flags of the driver behind an open descriptor, through ioctl.
class IoctlSerialFlags final : public SerialDriverFlags {
 public:
  explicit IoctlSerialFlags(int fd) : fd_(fd) {}
  std::optional<int> read() override;
  bool write(int flags) override;

 private:
  int fd_;
};

class LowLatencyMode {
 public:
  // Sets the low-latency flag when the driver has it and it is not set yet.
  explicit LowLatencyMode(std::unique_ptr<SerialDriverFlags> flags);
  // Clears the flag again when this object set it.
  ~LowLatencyMode();
  LowLatencyMode(const LowLatencyMode&) = delete;
  LowLatencyMode& operator=(const LowLatencyMode&) = delete;

  // True while the flag is set by this object.
  bool changed() const { return changed_; }

 private:
  std::unique_ptr<SerialDriverFlags> flags_;
  bool changed_ = false;
};

}  // namespace vestral
