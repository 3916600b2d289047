#pragma once
// The boot-loader emulator behind vestral's SerialPort, in-process and in
// virtual time: a wait does not sleep, it moves the ManualClock to the next
// byte the loader sends or to the time-out. Tests see what went on the
// line, the RTS line and every open, close and resynchronisation.
#include <functional>
#include <string>
#include <vector>

#include "emulators/isp_loader/loader_engine.h"
#include "vestral/core/clock.h"
#include "vestral/core/serial_port.h"

namespace isp_loader {

class EmulatedPort final : public vestral::SerialPort {
 public:
  // The engine and clock outlive the port. Writes take their wire time on
  // the clock when the engine is paced.
  EmulatedPort(LoaderEngine& engine, vestral::ManualClock& clock);

  void open(const vestral::PortSettings& settings) override;
  void close() override;
  void resynchronise() override;
  bool isOpen() const override { return open_; }
  std::size_t write(std::string_view bytes) override;
  std::size_t countInput() override;
  std::string readAll(std::size_t limit = 1u << 20) override;
  unsigned waitFor(unsigned events, vestral::Millis timeout, const vestral::StopSignal& stop) override;
  unsigned waitForUnread(unsigned events, vestral::Millis timeout, const vestral::StopSignal& stop) override;
  void clear(bool input, bool output) override;
  void setRts(bool on) override;

  // Called at the start of every wait with its number (1 = first); a test
  // raises the stop signal here to play Ctrl-C at a chosen moment.
  std::function<void(unsigned wait)> onWait;
  // A port name that open() refuses (as a missing device would be).
  std::string missingPortName;

  // Everything written, in order (padding included).
  const std::string& wire() const { return wire_; }
  // Every change of RTS (true = set), in order, and the line now.
  const std::vector<bool>& rtsChanges() const { return rtsChanges_; }
  bool rts() const { return rts_; }
  unsigned opens() const { return opens_; }
  unsigned closes() const { return closes_; }
  unsigned resynchronisations() const { return resynchronisations_; }
  const vestral::PortSettings& settings() const { return settings_; }

 private:
  void requireOpen(const char* operation) const;
  // Moves the loader's output due by now into the input buffer; what it
  // moved, NUL bytes dropped.
  std::string pump();
  Micros nowMicros() const;

  LoaderEngine& engine_;
  vestral::ManualClock& clock_;
  vestral::PortSettings settings_;
  bool open_ = false;
  bool rts_ = false;
  std::string input_;
  std::string wire_;
  std::vector<bool> rtsChanges_;
  unsigned opens_ = 0;
  unsigned closes_ = 0;
  unsigned resynchronisations_ = 0;
  unsigned waits_ = 0;
};

}  // namespace isp_loader
