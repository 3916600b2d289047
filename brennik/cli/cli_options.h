#pragma once
// The command line of brennik-cli.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brennik::cli {

enum class Command { Identify, Read, Erase, Write, Verify };

struct Options {
  Command command = Command::Identify;
  std::string file;       // read: where to save (empty = do not save); write, verify: the image
  bool noErase = false;   // write: "Не стирать"
  std::string chips;      // --chips; empty = looked up (working directory, user data, installed sample)
  std::string chip;       // --chip: the table Code to use instead of identification (upper case)
  std::string report;     // --report: where the run's JSON report goes (empty = none)
  int waitLimit = 1;      // how often a short transfer is waited for again
  bool emulate = false;
  std::string emulateChip = "0120";  // Code of the emulated chip in the table
  std::string emulateImage;          // its contents (default: erased)
  std::string emulateFaults;         // a fault plan line
  std::uint32_t emulateRate = 0;     // bytes per second; 0 = instant
  std::uint32_t emulateEraseMs = 0;
  bool emulateInstant = false;       // simulated time: waits cost no real time
  std::string transcript;            // --transcript: record the exchange there (a new file)
  std::string emulateReplay;         // --emulate-replay: the programmer as a transcript recorded it
  // Several programmers: list them, choose one, or run on all of them.
  bool list = false;                 // --list: print the programmers found, run nothing
  std::string device;                // --device NAME: bus-port name or serial; empty = the first found
  bool all = false;                  // --all: the operation on every programmer at once
  std::uint32_t emulateCount = 1;    // --emulate-count N: programmers emu-1 ... emu-N
};

// The placeholder in a read's FILE that --all replaces by each programmer's name.
inline constexpr const char* DevicePlaceholder = "{device}";

// One programmer's entry of an --emulate-chip/-image/-faults value: with
// several emulated programmers a comma list gives one entry per programmer
// (index 0-based); a value without a comma applies to all.
std::string EmulatedEntry(const std::string& value, std::uint32_t index, std::uint32_t count);

struct UsageError {
  std::string message;
};

std::variant<Options, UsageError> ParseOptions(const std::vector<std::string>& args);

extern const char* const UsageText;

}  // namespace brennik::cli
