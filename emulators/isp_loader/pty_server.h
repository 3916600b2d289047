#pragma once
// Serves the boot-loader emulator (or a replay) on a pseudo-terminal in real time: the
// host opens slavePath() as its serial port. The server keeps the slave open
// itself so the line survives the host's close and reopen.
#include <chrono>
#include <string>

#include "emulators/isp_loader/line_device.h"

namespace isp_loader {

class PtyServer {
 public:
  // Opens the pty pair (raw). Throws std::runtime_error.
  explicit PtyServer(LineDevice& engine);
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  const std::string& slavePath() const { return slavePath_; }

  // A device keeps to its character times to the microsecond; a sleeping
  // thread wakes tens of microseconds late, which at 115200 Bd is half a
  // character on every byte. With a window above zero, the last stretch
  // before each due byte is spent polling without sleeping, at the cost of
  // a core while bytes flow. Off (zero) by default.
  void setSpinWindow(std::chrono::microseconds window) { spinWindow_ = window; }

  // Feeds the host's bytes to the engine and sends its output when due,
  // until `stopFd` turns readable or the engine closes its side (the pty
  // then vanishes). Throws std::runtime_error on a failing pty.
  void serve(int stopFd);

 private:
  void closeAll();

  LineDevice& engine_;
  int master_ = -1;
  int slaveHold_ = -1;
  std::string slavePath_;
  std::chrono::microseconds spinWindow_{0};
};

}  // namespace isp_loader
