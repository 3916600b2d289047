#include "reliability/vestral_harness.h"

#include <cstdio>
#include <fstream>
#include <thread>

#include "reliability/scratch_dir.h"

namespace reliability {

std::string PagesImage() {
  std::string hex;
  char line[64];
  for (unsigned address = 0; address < 0x100; address += 16) {
    unsigned sum = 16 + (address >> 8) + (address & 0xFF);
    int at = std::snprintf(line, sizeof line, ":10%04X00", address);
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned byte = ((address + i) * 7 + 3) & 0xFF;
      sum += byte;
      at += std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X", byte);
    }
    std::snprintf(line + at, sizeof line - static_cast<std::size_t>(at), "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    hex += line;
  }
  return hex + ":00000001FF\n";
}

VestralHarness::VestralHarness(std::vector<std::string> emulatorOptions) : emulatorOptions_(std::move(emulatorOptions)) {
  std::filesystem::create_directory(tmpDir());
  // "--unpaced" (ours, not the emulator's): every answer is there at once,
  // often before vestral has begun to wait for it.
  const bool unpaced = std::erase(emulatorOptions_, std::string("--unpaced")) > 0;
  std::vector<std::string> options{"--rate", "115200"};
  if (!unpaced) options.insert(options.begin(), "--paced");
  options.insert(options.end(), emulatorOptions_.begin(), emulatorOptions_.end());
  // The emulator's log lives outside the user's directory, so it cannot count as a change there.
  emulatorLog_ = scratch_.path().parent_path() / (scratch_.path().filename().string() + ".emulator.log");
  emulator_ = std::make_unique<LoaderEmulatorProcess>(ISP_LOADER_EMULATOR_PROGRAM, options, emulatorLog_);
}

VestralHarness::~VestralHarness() {
  emulator_.reset();
  std::error_code ec;
  std::filesystem::remove(emulatorLog_, ec);
}

RunSpec VestralHarness::spec(const std::vector<std::string>& args) const {
  RunSpec spec;
  spec.argv = {VESTRAL_PROGRAM, "-c", emulator_->port(), "-b", "115200"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.workDir = dir();
  spec.extraEnvironment = {"TMPDIR=" + tmpDir().string()};
  spec.bound = std::chrono::seconds(15);
  // As at a terminal: standard input stays open, and Enter is typed ahead
  // for each prompt a run may show (a refused record of a byte-by-byte
  // transfer, the closing prompt).
  spec.input = "\n\n\n";
  spec.closeInput = false;
  return spec;
}

std::string VestralHarness::eepromHead() {
  const auto file = readBackDir_.path() / "eeprom.hex";
  // The loader may still be sending what an interrupted run asked for, or be
  // inside a silence of its fault plan; a second attempt meets it quiet.
  std::string failure;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto readBack = spec({"-r", "0", "-f", "eeprom.hex"});
    readBack.workDir = readBackDir_.path();
    readBack.bound = std::chrono::seconds(6);
    const RunResult result = Run(readBack);
    const std::string first = ReadFile(file);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (result.exitCode == 0 && first.size() >= 17) return first.substr(9, 8);
    failure = "read-back failed: " + CommandLine(readBack.argv) + "\n" + result.describe();
    // Only the emulator's own line can tell when it has gone quiet; give it the time.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  }
  return failure;
}

std::string VestralHarness::reproduction(const RunSpec& spec) const {
  return "reproduce: " + emulator_->commandLine() + " &   # prints the pty\n" +
         "  cd <scratch> && TMPDIR=<scratch>/.tmp " + CommandLine(spec.argv) + "\n";
}

}  // namespace reliability
