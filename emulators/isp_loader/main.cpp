// isp-loader-emulator: a T89C51RD2 boot loader on a pseudo-terminal. Names
// the pty on the first line ("boot-loader emulator on PATH: vestral -c PATH
// ..."; scripts take the path from between "on " and the colon), then
// serves it until killed.
#include <sys/eventfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "chiptools/version.h"
#include "emulators/isp_loader/emulator_arguments.h"
#include "emulators/isp_loader/loader_engine.h"
#include "emulators/isp_loader/pty_server.h"
#include "emulators/isp_loader/replay_engine.h"

namespace {

// The signal handler reaches the serve loop through this descriptor only.
int stopFd = -1;

extern "C" void onSignal(int) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(stopFd, &one, sizeof one);
}

template <std::size_t N>
void preload(const std::string& path, std::array<std::uint8_t, N>& memory) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + path);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() > N) throw std::runtime_error(path + " is larger than the memory");
  for (std::size_t i = 0; i < bytes.size(); ++i) memory[i] = static_cast<std::uint8_t>(bytes[i]);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const isp_loader::EmulatorArguments arguments =
        isp_loader::ParseEmulatorArguments(std::vector<std::string>(argv + 1, argv + argc));
    if (arguments.help) {
      std::cout << isp_loader::EmulatorUsage;
      return 0;
    }
    if (arguments.version) {
      std::cout << "isp-loader-emulator " << chiptools::Version << "\n";
      return 0;
    }
    const isp_loader::LoaderConfig& config = arguments.config;
    const isp_loader::FaultPlan& faults = arguments.faults;
    const std::string& flashFile = arguments.flashFile;
    const std::string& eepromFile = arguments.eepromFile;
    const std::string& replayFile = arguments.replayFile;
    const bool replayInstant = arguments.replayInstant;
    const std::chrono::microseconds spinWindow = arguments.spinWindow;
    isp_loader::LoaderEngine engine(config, faults);
    if (!flashFile.empty()) preload(flashFile, engine.flash());
    if (!eepromFile.empty()) preload(eepromFile, engine.eeprom());

    stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) throw std::runtime_error("cannot create the stop event");
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);

    std::unique_ptr<isp_loader::ReplayEngine> replay;
    if (!replayFile.empty()) {
      replay = std::make_unique<isp_loader::ReplayEngine>(isp_loader::LoadTranscript(replayFile), replayInstant,
                                                          [](const std::string& why) { std::cerr << why << std::endl; });
    }
    isp_loader::PtyServer server(replay ? static_cast<isp_loader::LineDevice&>(*replay) : engine);
    server.setSpinWindow(spinWindow);
    const std::string& path = server.slavePath();
    std::cout << (replay ? "boot-loader replay on " : "boot-loader emulator on ") << path << ": vestral -c " << path
              << (config.baudRate != 9600 ? " -b " + std::to_string(config.baudRate) : std::string()) << " -f FILE ..."
              << std::endl;
    if (!replay) {
      if (faults.faults.empty()) std::cerr << "no faults injected (--faults LINE injects them; see --help)" << std::endl;
      else std::cerr << "faults injected (--faults): " << faults.toString() << std::endl;
    }
    server.serve(stopFd);
    // A host that left the recording is a failed replay; a host that broke
    // the protocol fails as well, each break named.
    for (const std::string& what : engine.violations()) std::cerr << "isp-loader-emulator: protocol violation: " << what << std::endl;
    return (replay && replay->departed()) || !engine.violations().empty() ? 3 : 0;
  } catch (const std::exception& error) {
    // One line that names what is wrong; the options are behind --help.
    std::cerr << "isp-loader-emulator: " << error.what() << " (see --help)\n";
    return 2;
  }
}
