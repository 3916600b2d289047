#pragma once
// One run of vestral: the objects that live for the whole run (option
// values, port, console, stop signal, clock, the link with LastAnswer) and
// the fixed sequence from reading the options to the closing prompt.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "vestral/core/clock.h"
#include "vestral/core/console.h"
#include "vestral/core/exit_codes.h"
#include "vestral/core/hex_image.h"
#include "vestral/core/image_step_services.h"
#include "vestral/core/isp_link.h"
#include "vestral/core/options.h"
#include "vestral/core/serial_port.h"
#include "vestral/core/stop_signal.h"

namespace vestral {

// An error that ends the run through the error line ("Vestral ERROR: " and
// the text) with the given exit code. Port errors end it with Error too.
class RunError : public std::runtime_error {
 public:
  RunError(const std::string& text, int exitCode = exit_code::Error)
      : std::runtime_error(text), exitCode_(exitCode) {}
  int exitCode() const noexcept { return exitCode_; }

 private:
  int exitCode_;
};

// Security state as the chip reports it: 'R' read-locked, 'W' write-locked,
// '.' neither.
constexpr char SecurityReadLocked = 'R';
// No state could be read because the user stopped the run while it was asked.
constexpr char SecurityUnknown = '?';
constexpr char SecurityWriteLocked = 'W';
constexpr char SecurityOpen = '.';

class Run {
 public:
  // The port, console, stop signal and clock outlive the run, and so do the
  // file layers named in `services`.
  Run(Settings settings, SerialPort& port, Console& console, const StopSignal& stop, Clock& clock,
      ImageStepServices services = {});
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Settings& settings() { return settings_; }
  const Settings& settings() const { return settings_; }
  IspLink& link() { return link_; }
  SerialPort& port() { return port_; }
  Console& console() { return console_; }
  const StopSignal& stop() const { return stop_; }
  Clock& clock() { return clock_; }
  const ImageStepServices& services() const { return services_; }
  bool AbortRequested() const;

  // Taken just before synchronisation; the statistics measure from it.
  Millis StartTick{0};
  // The last answer of the security check made before the read or write
  // step ('R', 'W' or '.').
  char securityState = SecurityOpen;
  // Made ready before the port opens: the HEX file's images of a write, the
  // file a read is saved to. Empty when not prepared (the step does it then).
  std::unique_ptr<HexImages> loadedImages;
  std::unique_ptr<PendingSave> pendingSave;
  // No -f in the write path and only an erase and/or a lock level asked
  // for: the run does those and no image step.
  bool maintenanceOnly = false;

  // Records a failure for the exit code; the first one recorded stands.
  void noteFailure(int exitCode);
  int exitCode() const { return exitCode_; }

  // Writes text, or text and a line end.
  void write(std::string_view text);
  void writeLine(std::string_view text);

 private:
  Settings settings_;
  SerialPort& port_;
  Console& console_;
  const StopSignal& stop_;
  Clock& clock_;
  ImageStepServices services_;
  IspLink link_;
  int exitCode_ = exit_code::Ok;
};

// The whole program from the command-line text to the end: options, help
// screen or the sequence, the error line. Returns the exit code.
int runVestral(std::string_view commandLine, SerialPort& port, Console& console, const StopSignal& stop,
               Clock& clock, const ImageStepServices& services);

}  // namespace vestral
