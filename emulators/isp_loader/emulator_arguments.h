#pragma once
// The command line of isp-loader-emulator, read into its settings. Apart
// from the program so that every way of writing it can be tried without a
// pseudo-terminal.
#include <chrono>
#include <string>
#include <vector>

#include "emulators/isp_loader/fault_plan.h"
#include "emulators/isp_loader/loader_engine.h"

namespace isp_loader {

struct EmulatorArguments {
  LoaderConfig config;  // eraseTime 3 s unless --erase-ms says otherwise
  FaultPlan faults;
  std::string flashFile, eepromFile, replayFile;
  bool replayInstant = false;
  std::chrono::microseconds spinWindow{0};
  bool help = false;     // --help or -h: print the usage, serve nothing
  bool version = false;  // --version
};

// The arguments after the program's name. Throws std::invalid_argument with
// one line naming the option and what it needs (an unknown option, a missing
// value, a number out of range, a fault plan that does not read).
EmulatorArguments ParseEmulatorArguments(const std::vector<std::string>& args);

extern const char* const EmulatorUsage;

}  // namespace isp_loader
