// vestral: programs the T89C51RD2 through its serial boot loader.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "chiptools/version.h"
#include "common/transcript_file.h"

#include "vestral/core/run.h"
#include "vestral/platform/output_file_posix.h"
#include "vestral/platform/posix_serial_port.h"
#include "vestral/platform/recording_port.h"
#include "vestral/platform/signal_handlers.h"
#include "vestral/platform/temp_file_posix.h"
#include "vestral/platform/terminal_console.h"
#include "vestral/platform/terminal_status_line.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // The long forms other programs answer, taken only as the one parameter so
  // that the command line's own syntax stays as it is.
  if (args.size() == 2 && args[1] == "--version") {
    // The help screen and the port banner keep their own name and number.
    std::printf("vestral %s (chiptools); help banner: %s\n", chiptools::Version, vestral::bannerVersion().c_str());
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }

  vestral::StopSignal stop;
  const vestral::SignalHandlers handlers(stop);
  if (args.size() == 2 && args[1] == "--help") {
    // Asked for by its long name, the help is read, not waited on.
    vestral::TerminalConsole console;
    vestral::ShowHelp(console, &stop, false);
    for (const std::string& hint : vestral::helpHints()) console.warn("vestral: " + hint);
    return console.outputFailed() ? 1 : 0;
  }
  vestral::PosixSerialPort port(&stop);
  vestral::TerminalConsole console;
  vestral::SteadyClock clock;
  // On a terminal, standard error carries a line that says how far the
  // transmission, read-back or verification has come; the output goes
  // around it.
  std::unique_ptr<vestral::TerminalStatusLine> statusLine;
  std::unique_ptr<vestral::ProgressMeter> meter;
  if (::isatty(STDERR_FILENO) != 0) {
    statusLine = std::make_unique<vestral::TerminalStatusLine>(clock, STDERR_FILENO, STDOUT_FILENO);
    console.setStatusLine(statusLine.get());
    meter = std::make_unique<vestral::ProgressMeter>(clock, *statusLine);
  }
  // The transfer records go through a private hidden file in the temporary
  // directory; a read is saved beside its target and renamed into place.
  vestral::PosixTempFiles tempFiles;
  vestral::PosixOutputFiles outputFiles;
  vestral::ImageStepServices services;
  services.tempFiles = &tempFiles;
  services.outputFiles = &outputFiles;
  services.progress = meter.get();
  // VESTRAL_TRANSCRIPT=FILE records the exchange with the boot loader.
  std::unique_ptr<chiptools::TranscriptFile> transcript;
  std::unique_ptr<vestral::RecordingPort> recording;
  if (const char* path = std::getenv("VESTRAL_TRANSCRIPT"); path != nullptr && *path != '\0') {
    try {
      transcript = std::make_unique<chiptools::TranscriptFile>(path);
    } catch (const std::runtime_error& error) {
      std::fprintf(stderr, "vestral: %s\n", error.what());
      return 1;
    }
    recording = std::make_unique<vestral::RecordingPort>(port, *transcript);
  }
  vestral::SerialPort& link = recording ? static_cast<vestral::SerialPort&>(*recording) : port;
  const int code = vestral::runVestral(vestral::commandLineFromArgs(args), link, console, stop, clock, services);
  console.setStatusLine(nullptr);
  return code;
}
