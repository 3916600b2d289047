#pragma once
// vestral against the in-process boot-loader emulator, in virtual time: the
// engine, the port in front of it, the clock both share, a stop signal, a
// console that captures the output, and a directory of its own for every
// file the run reads or writes (file() names one in it).
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "emulators/isp_loader/emulated_port.h"
#include "emulators/isp_loader/loader_engine.h"
#include "testsupport/temp_dir.h"
#include "vestral/tests/emulator_violations.h"
#include "vestral/core/run.h"
#include "vestral/platform/output_file_posix.h"
#include "vestral/platform/temp_file_posix.h"
#include "vestral/tests/capture_console.h"

namespace vestral::testing {

// A scratch directory for the files a command line names. Its random part
// follows a "-", so "-h" may well be in it: that asks for no help screen.
inline std::unique_ptr<testsupport::TempDir> directoryForCommandLines() {
  return std::make_unique<testsupport::TempDir>();
}

struct EmulatedRig {
  explicit EmulatedRig(isp_loader::FaultPlan faults = {}, isp_loader::LoaderConfig config = {},
                       std::deque<std::string> input = {"", "", ""})
      : engine(config, std::move(faults)), port(engine, clock), console(std::move(input)), tempFiles(dir->path().string()) {}
  ~EmulatedRig() { expectNoViolations(engine, violationsExpected); }
  EmulatedRig(const EmulatedRig&) = delete;
  EmulatedRig& operator=(const EmulatedRig&) = delete;

  int run(std::string_view commandLine) {
    ImageStepServices services;
    services.tempFiles = &tempFiles;
    services.outputFiles = &outputFiles;
    services.progress = progress;
    return runVestral(commandLine, port, console, stop, clock, services);
  }

  std::string file(const std::string& name) const { return (dir->path() / name).string(); }
  // A small HEX file in the rig's directory (two flash bytes at 0000h); its path.
  std::string image(const std::string& name = "a.hex") const {
    std::ofstream(file(name), std::ios::binary) << ":020000005AA5FF\r\n:00000001FF\r\n";
    return file(name);
  }

  // How many times the loader received a record.
  std::size_t recordsLike(std::string_view record) const {
    std::size_t n = 0;
    for (const std::string& r : engine.records())
      if (r == record) ++n;
    return n;
  }
  const std::string& text() const { return console.text(); }
  bool printed(std::string_view what) const { return console.text().find(what) != std::string::npos; }

  std::unique_ptr<testsupport::TempDir> dir = directoryForCommandLines();
  ManualClock clock;
  isp_loader::LoaderEngine engine;
  isp_loader::EmulatedPort port;
  StopSignal stop;
  CaptureConsole console;
  PosixTempFiles tempFiles;
  PosixOutputFiles outputFiles;
  Progress* progress = nullptr;  // hears how the long steps go
  bool violationsExpected = false;  // the test breaks the protocol on purpose
};

}  // namespace vestral::testing
