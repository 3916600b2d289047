#pragma once
// The command line of brennik-cli.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "brennik/cli/chips_command.h"
#include "brennik/core/image_format.h"
#include "brennik/core/localized.h"
#include "emulators/programmer/emulator_options.h"

namespace brennik::cli {

enum class Command { Identify, Read, Erase, Write, Verify, Chips };

// The emulator's options are the same as the window's, from one parser.
struct Options : programmer_emu::EmulatorOptions {
  Command command = Command::Identify;
  std::string file;       // read: where to save (empty = do not save); write, verify: the image
  bool noErase = false;   // write: "Не стирать"
  bool checkBlank = false;  // write: "Проверять чистоту" (a write that does not erase checks the chip blank first)
  std::string chips;      // --chips; empty = looked up (working directory, user data, installed sample)
  std::string chip;       // --chip: the table Code to use instead of identification (upper case)
  std::string report;     // --report: where the run's JSON report goes (empty = none)
  int waitLimit = 1;      // how often a short transfer is waited for again
  std::string transcript;            // --transcript: record the exchange there (a new file)
  // Several programmers: list them, choose one, or run on all of them.
  bool list = false;                 // --list: print the programmers found, run nothing
  std::string device;                // --device NAME: bus-port name or serial; empty = the first found
  bool all = false;                  // --all: the operation on every programmer at once
  bool json = false;                 // --json: one JSON document on standard output, the log on standard error
  ChipsCommand chipsCommand;         // the chips command, which needs no programmer
  ImageFileOptions imageFiles;       // --format, --record-bytes
};

// The placeholder in a read's FILE that --all replaces by each programmer's name.
inline constexpr const char* DevicePlaceholder = "{device}";

struct UsageError {
  std::string message;
};

std::variant<Options, UsageError> ParseOptions(const std::vector<std::string>& args);

extern const Text UsageText;

}  // namespace brennik::cli
