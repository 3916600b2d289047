#pragma once
// Serves the boot-loader emulator (or a replay) on a pseudo-terminal in real time: the
// host opens slavePath() as its serial port. The server keeps the slave open
// itself so the line survives the host's close and reopen.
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
};

}  // namespace isp_loader
