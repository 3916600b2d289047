#pragma once
// vestral against the in-process boot-loader emulator, in virtual time: the
// engine, the port in front of it, the clock both share, a stop signal, a
// console that captures the output, and a directory of its own for every
// file the run reads or writes (file() names one in it).
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "emulators/isp_loader/emulated_port.h"
#include "emulators/isp_loader/loader_engine.h"
#include "testsupport/temp_dir.h"
#include "vestral/core/run.h"
#include "vestral/platform/output_file_posix.h"
#include "vestral/platform/temp_file_posix.h"
#include "vestral/tests/capture_console.h"

namespace vestral::testing {

// A scratch directory whose path the command line cannot mistake for a
// switch: "-h" anywhere on it asks for the help screen, and the directory's
// random part follows a "-".
inline std::unique_ptr<testsupport::TempDir> directoryForCommandLines() {
  auto dir = std::make_unique<testsupport::TempDir>();
  const auto usable = [&] {
    const std::string path = dir->path().string();
    return path.find("-h") == std::string::npos && path.find("-?") == std::string::npos;
  };
  while (!usable()) dir = std::make_unique<testsupport::TempDir>();
  return dir;
}

struct EmulatedRig {
  explicit EmulatedRig(isp_loader::FaultPlan faults = {}, isp_loader::LoaderConfig config = {},
                       std::deque<std::string> input = {"", "", ""})
      : engine(config, std::move(faults)), port(engine, clock), console(std::move(input)), tempFiles(dir->path().string()) {}

  int run(std::string_view commandLine) {
    ImageStepServices services;
    services.tempFiles = &tempFiles;
    services.outputFiles = &outputFiles;
    return runVestral(commandLine, port, console, stop, clock, services);
  }

  std::string file(const std::string& name) const { return (dir->path() / name).string(); }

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
};

}  // namespace vestral::testing
