// vestral: programs the T89C51RD2 through its serial boot loader.
#include <string>
#include <vector>

#include "vestral/core/run.h"
#include "vestral/platform/output_file_posix.h"
#include "vestral/platform/posix_serial_port.h"
#include "vestral/platform/signal_handlers.h"
#include "vestral/platform/temp_file_posix.h"
#include "vestral/platform/terminal_console.h"

int main(int argc, char** argv) {
  vestral::StopSignal stop;
  const vestral::SignalHandlers handlers(stop);
  vestral::PosixSerialPort port(&stop);
  vestral::TerminalConsole console;
  vestral::SteadyClock clock;
  // The transfer records go through a private mkstemp file in the temporary
  // directory; a read is saved beside its target and renamed into place.
  vestral::PosixTempFiles tempFiles;
  vestral::PosixOutputFiles outputFiles;
  vestral::ImageStepServices services;
  services.tempFiles = &tempFiles;
  services.outputFiles = &outputFiles;
  const std::vector<std::string> args(argv, argv + argc);
  return vestral::runVestral(vestral::commandLineFromArgs(args), port, console, stop, clock, services);
}
