#pragma once
// What the pty server serves: a device that takes the host's bytes and has
// bytes of its own due at given times. The boot-loader engine is one; the
// replay of a transcript is another.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace isp_loader {

using Micros = std::chrono::microseconds;

class LineDevice {
 public:
  virtual ~LineDevice() = default;
  // Bytes from the host, arrived at `now`.
  virtual void receive(std::string_view bytes, Micros now) = 0;
  // Removes and returns every output byte due by `now`.
  virtual std::string takeOutput(Micros now) = 0;
  // When the next output byte is due; nullopt when nothing is pending.
  virtual std::optional<Micros> nextOutputDue() const = 0;
  // The device's side of the line is gone: the server closes the pty.
  virtual bool closed() const = 0;
};

}  // namespace isp_loader
