#pragma once
// One boot-loader emulator program and the real vestral run against it at
// 115200 Bd, in a scratch directory with its own $TMPDIR.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "reliability/child_process.h"
#include "reliability/loader_emulator_process.h"
#include "testsupport/temp_dir.h"

namespace reliability {

// Two flash records (0000h-001Fh) and one EEPROM record (A1 B2 C3 D4 at 0000h).
inline constexpr const char* SmallImage =
    ":10000000000102030405060708090A0B0C0D0E0F78\n"
    ":10001000101112131415161718191A1B1C1D1E1F68\n"
    ":04000020A1B2C3D4F2\n"
    ":00000001FF\n";

// 256 bytes of flash from 0000h (byte i is i * 7 + 3), no EEPROM: two flash
// pages, so that records of 43 or 20 bytes would cross from one to the next.
std::string PagesImage();

class VestralHarness {
 public:
  // The emulator runs paced at 115200 Bd unless the options hold "--unpaced".
  explicit VestralHarness(std::vector<std::string> emulatorOptions);
  ~VestralHarness();
  VestralHarness(const VestralHarness&) = delete;
  VestralHarness& operator=(const VestralHarness&) = delete;

  const std::filesystem::path& dir() const { return scratch_.path(); }      // the user's working directory
  std::filesystem::path tmpDir() const { return scratch_.path() / ".tmp"; }  // $TMPDIR of the runs
  LoaderEmulatorProcess& emulator() { return *emulator_; }

  // vestral -c <pty> -b 115200 <args>, in dir(); stdin open, holding a few
  // line ends (Enter typed ahead).
  RunSpec spec(const std::vector<std::string>& args) const;
  RunResult run(RunSpec spec) const { return Run(spec); }

  // The EEPROM's first four bytes as hex digits, read back by a second run
  // (when that fails, a text saying why). The emulator has no memory dump of
  // its own, so the chip is looked at the way a user would.
  std::string eepromHead();

  // The lines that run the row again by hand.
  std::string reproduction(const RunSpec& spec) const;

 private:
  testsupport::TempDir scratch_;
  testsupport::TempDir readBackDir_;
  std::vector<std::string> emulatorOptions_;
  std::filesystem::path emulatorLog_;
  std::unique_ptr<LoaderEmulatorProcess> emulator_;
};

}  // namespace reliability
