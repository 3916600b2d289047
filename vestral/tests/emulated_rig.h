#pragma once
// vestral against the in-process boot-loader emulator, in virtual time: the
// engine, the port in front of it, the clock both share, a stop signal and a
// console that captures the output.
#include <deque>
#include <string>

#include "emulators/isp_loader/emulated_port.h"
#include "emulators/isp_loader/loader_engine.h"
#include "vestral/core/run.h"
#include "vestral/tests/capture_console.h"

namespace vestral::testing {

struct EmulatedRig {
  explicit EmulatedRig(isp_loader::FaultPlan faults = {}, isp_loader::LoaderConfig config = {},
                       std::deque<std::string> input = {"", "", ""})
      : engine(config, std::move(faults)), port(engine, clock), console(std::move(input)) {}

  int run(std::string_view commandLine) { return runVestral(commandLine, port, console, stop, clock); }

  // How many times the loader received a record.
  std::size_t recordsLike(std::string_view record) const {
    std::size_t n = 0;
    for (const std::string& r : engine.records())
      if (r == record) ++n;
    return n;
  }
  const std::string& text() const { return console.text(); }
  bool printed(std::string_view what) const { return console.text().find(what) != std::string::npos; }

  ManualClock clock;
  isp_loader::LoaderEngine engine;
  isp_loader::EmulatedPort port;
  StopSignal stop;
  CaptureConsole console;
};

}  // namespace vestral::testing
