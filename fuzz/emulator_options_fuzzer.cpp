// The emulators' command lines: the programmer emulator's options (as
// brennik-cli and brennik take them) and isp-loader-emulator's. Any argument
// vector gives settings or one line naming what is wrong, never a crash.
//
// Input: flags byte (bit 0: isp-loader-emulator, else the programmer
// emulator's options), then the arguments separated by NUL bytes.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "emulators/isp_loader/emulator_arguments.h"
#include "emulators/programmer/emulator_options.h"
#include "fuzz/fuzz_input.h"

namespace {

void programmerEmulator(const std::vector<std::string>& args) {
  programmer_emu::EmulatorOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    const auto taken = programmer_emu::TakeEmulatorOption(args[i], value, options);
    if (taken.taken == programmer_emu::Taken::Refused) {
      fuzz::require(!taken.error.empty(), "a refused option says what it needs");
      return;
    }
  }
  if (const auto problem = programmer_emu::CheckEmulatorOptions(options)) {
    fuzz::require(!problem->empty(), "a problem is said");
    return;
  }
  fuzz::require(options.emulateCount >= 1 && options.emulateCount <= programmer_emu::MaxEmulated,
                "an emulated programmer count in range");
  for (std::uint32_t k = 0; k < options.emulateCount; ++k) {
    programmer_emu::EmulatedEntry(options.emulateChip, k, options.emulateCount);
    programmer_emu::EmulatedEntry(options.emulateFaults, k, options.emulateCount);
  }
}

void loaderEmulator(const std::vector<std::string>& args) {
  try {
    const auto parsed = isp_loader::ParseEmulatorArguments(args);
    if (!parsed.help && !parsed.version) fuzz::require(parsed.config.baudRate > 0, "a line rate above 0");
  } catch (const std::invalid_argument& error) {
    fuzz::require(*error.what() != '\0', "an error says what is wrong");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const bool loader = (input.byte() & 1) != 0;
  const auto args = fuzz::nulSeparatedWords(input.rest());
  if (loader) {
    loaderEmulator(args);
  } else {
    programmerEmulator(args);
  }
  return 0;
}
