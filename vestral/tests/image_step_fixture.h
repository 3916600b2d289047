#pragma once
// A run of the read or write step against the in-process boot-loader
// emulator, in virtual time, with its own scratch directory.
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "emulators/isp_loader/emulated_port.h"
#include "emulators/isp_loader/loader_engine.h"
#include "testsupport/temp_dir.h"
#include "vestral/tests/emulator_violations.h"
#include "vestral/core/console.h"
#include "vestral/core/hex_image.h"
#include "vestral/core/image_step.h"
#include "vestral/core/options.h"
#include "vestral/core/run.h"
#include "vestral/core/stop_signal.h"
#include "vestral/core/transfer_records.h"
#include "vestral/platform/output_file_posix.h"
#include "vestral/platform/temp_file_posix.h"

namespace vestral::testing {

// Keeps what the run prints; every prompt gets an empty line.
class CapturingConsole final : public Console {
 public:
  void write(std::string_view text) override {
    text_ += text;
    if (onWrite) onWrite();
  }
  void flush() override {}
  std::optional<std::string> readLine() override {
    ++linesRead;
    return std::string();
  }
  void setColour(unsigned) override {}
  void restoreColour() override {}

  const std::string& text() const { return text_; }
  std::size_t count(std::string_view what) const {
    std::size_t n = 0;
    for (auto at = text_.find(what); at != std::string::npos; at = text_.find(what, at + 1)) ++n;
    return n;
  }
  bool holds(std::string_view what) const { return text_.find(what) != std::string::npos; }
  unsigned linesRead = 0;
  // Runs after every write: a test raises the stop signal here to play a
  // Ctrl-C that comes between two waits.
  std::function<void()> onWrite;

 private:
  std::string text_;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A HEX file of random flash bytes from 0 to flashBytes - 1 and random
// EEPROM bytes from 0 to eepromBytes - 1, and the images it stands for.
struct RandomImage {
  HexImages images;
  std::string hex;
};

inline RandomImage randomImage(std::size_t flashBytes, std::size_t eepromBytes, unsigned seed) {
  RandomImage made;
  made.images.clear();
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < flashBytes; ++i) made.images.flash[i] = static_cast<std::uint8_t>(random());
  for (std::size_t i = 0; i < eepromBytes; ++i) made.images.eeprom[i] = static_cast<std::uint8_t>(random());
  made.images.flashTop = static_cast<std::int32_t>(flashBytes) - 1;
  made.images.eepromTop = static_cast<std::int32_t>(eepromBytes) - 1;
  HexImages copy = made.images;
  made.hex = buildTransferRecords(copy, {32, -1, {}});
  return made;
}

class ImageStepRig {
 public:
  // `paced`: bytes take their wire time at `rate` (virtual), so echoes come
  // one by one as on a real line.
  explicit ImageStepRig(isp_loader::FaultPlan faults = {}, bool paced = true, unsigned rate = 9600)
      : engine(isp_loader::LoaderConfig{rate, paced}, std::move(faults)),
        port(engine, clock),
        tempFiles((dir / "tmp").string()) {
    std::filesystem::create_directory(dir / "tmp");
    engine.flash().fill(0xFF);
    engine.eeprom().fill(0xFF);
  }
  ~ImageStepRig() { expectNoViolations(engine, violationsExpected); }
  ImageStepRig(const ImageStepRig&) = delete;
  ImageStepRig& operator=(const ImageStepRig&) = delete;

  // Runs the step with the options of `commandLine` (after the program
  // name), from an open, synchronised link.
  int run(const std::string& commandLine) {
    ImageStepServices services;
    services.tempFiles = &tempFiles;
    services.outputFiles = &outputFiles;
    Run theRun(ParseOptions("vestral " + commandLine), port, *console, stop, clock, services);
    theRun.link().open();
    theRun.StartTick = clock.now();
    if (!theRun.link().Synchronise()) return -1;
    return runImageStep(theRun);
  }

  std::filesystem::path file(const std::string& name) const { return dir / name; }
  bool scratchEmpty() const { return std::filesystem::is_empty(dir / "tmp"); }
  std::size_t recordsSeen(std::string_view record) const {
    std::size_t n = 0;
    for (const auto& r : engine.records()) n += r == record;
    return n;
  }

  testsupport::TempDir dir;
  ManualClock clock;
  StopSignal stop;
  isp_loader::LoaderEngine engine;
  isp_loader::EmulatedPort port;
  PosixTempFiles tempFiles;
  PosixOutputFiles outputFiles;
  std::unique_ptr<CapturingConsole> console = std::make_unique<CapturingConsole>();
  bool violationsExpected = false;  // the test breaks the protocol on purpose
};

}  // namespace vestral::testing
