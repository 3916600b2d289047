// isp-loader-emulator: a T89C51RD2 boot loader on a pseudo-terminal. Prints
// the pty's path on the first line, then serves it until killed.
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
#include "emulators/isp_loader/loader_engine.h"
#include "emulators/isp_loader/pty_server.h"
#include "emulators/isp_loader/replay_engine.h"

namespace {

constexpr const char* Usage =
    "usage: isp-loader-emulator [options]\n"
    "  --rate N        line rate for pacing (default 9600)\n"
    "  --paced         send at the line rate, ten bits a byte (default: as fast as possible)\n"
    "  --erase-ms N    time a full chip erase takes (default 3000)\n"
    "  --spin-us N     spend the last N us before each byte is due polling instead of\n"
    "                  sleeping: character times kept to the microsecond, at the cost\n"
    "                  of a busy core while bytes flow (default 0)\n"
    "  --flash FILE    preload the flash from a binary file (from address 0)\n"
    "  --eeprom FILE   preload the EEPROM from a binary file (from address 0)\n"
    "  --security XX   software security byte at start, hex (default FF)\n"
    "  --faults LINE   faults to inject, e.g. \"seed=7 no-echo:3 checksum@5 silence@9:2000\"\n"
    "  --replay FILE   answer as the loader did in a transcript vestral wrote (VESTRAL_TRANSCRIPT)\n"
    "  --replay-instant  with --replay: answer at once, not at the recorded pace\n"
    "  --help          this text\n"
    "  --version       the program's version\n";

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

// Digits only, at most `max`: a sign, blanks, a prefix or a fraction is refused,
// and the message names the option and the value as given.
unsigned long numberArgument(const std::string& option, const std::string& text, int base, unsigned long max) {
  char limit[48];
  std::snprintf(limit, sizeof limit, base == 16 ? "a hexadecimal number up to %lX" : "a whole number up to %lu", max);
  const auto refuse = [&] { return std::invalid_argument(option + " needs " + limit + ", not \"" + text + "\""); };
  if (text.empty()) throw refuse();
  unsigned long value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) throw refuse();
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    if (value > max) throw refuse();
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    isp_loader::LoaderConfig config;
    config.eraseTime = std::chrono::milliseconds(3000);
    isp_loader::FaultPlan faults;
    std::string flashFile, eepromFile, replayFile;
    bool replayInstant = false;
    std::chrono::microseconds spinWindow{0};
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      const auto value = [&]() -> const std::string& {
        if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
        return args[++i];
      };
      if (arg == "--rate") config.baudRate = static_cast<unsigned>(numberArgument(arg, value(), 10, 4000000));
      else if (arg == "--paced") config.paced = true;
      else if (arg == "--erase-ms") config.eraseTime = std::chrono::milliseconds(numberArgument(arg, value(), 10, 3600000));
      else if (arg == "--spin-us") spinWindow = std::chrono::microseconds(numberArgument(arg, value(), 10, 100000));
      else if (arg == "--flash") flashFile = value();
      else if (arg == "--eeprom") eepromFile = value();
      else if (arg == "--security") config.securityByte = static_cast<std::uint8_t>(numberArgument(arg, value(), 16, 0xFF));
      else if (arg == "--faults") faults = isp_loader::FaultPlan::parse(value());
      else if (arg == "--replay") replayFile = value();
      else if (arg == "--replay-instant") replayInstant = true;
      else if (arg == "--help" || arg == "-h") {
        std::cout << Usage;
        return 0;
      } else if (arg == "--version") {
        std::cout << "isp-loader-emulator " << chiptools::Version << "\n";
        return 0;
      } else {
        throw std::invalid_argument("unknown option " + arg);
      }
    }
    if (config.baudRate == 0) throw std::invalid_argument("--rate must be above 0");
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
    std::cout << server.slavePath() << std::endl;
    if (!replay) std::cerr << "faults: " << faults.toString() << std::endl;
    server.serve(stopFd);
    // A host that left the recording is a failed replay.
    return replay && replay->departed() ? 3 : 0;
  } catch (const std::exception& error) {
    // One line that names what is wrong; the options are behind --help.
    std::cerr << "isp-loader-emulator: " << error.what() << " (see --help)\n";
    return 2;
  }
}
