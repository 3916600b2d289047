#pragma once
// The programmer emulator's options, as both front ends take them
// (`brennik-cli --emulate …` and `brennik --emulate …`): one parser, so the
// window can show every dialog and fault the command line can.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace programmer_emu {

struct EmulatorOptions {
  bool emulate = false;
  std::string emulateChip;           // Code of the emulated chip in the table; empty: the table's first
                                     // record the emulator can model (DefaultEmulatedChip)
  std::string emulateImage;          // its contents (default: erased)
  bool emulatePersist = false;       // --emulate-persist: the chip goes back to emulateImage at the end
  std::string emulateFaults;         // a fault plan line
  std::uint32_t emulateRate = 0;     // bytes per second; 0 = instant
  std::uint32_t emulateEraseMs = 0;
  bool emulateInstant = false;       // simulated time: waits cost no real time
  std::uint32_t emulateCount = 1;    // --emulate-count N: programmers emu-1 ... emu-N
  std::string emulateReplay;         // --emulate-replay: the programmer as a transcript recorded it
};

inline constexpr std::uint32_t MaxEmulated = 64;

// What an option lacks, so that a front end can say it in its own language.
enum class OptionProblem {
  None,
  NeedsTranscript,        // --emulate-replay without a file
  NeedsCode,              // --emulate-chip without a value
  NeedsFile,              // --emulate-image without a value
  NeedsPlan,              // --emulate-faults without a plan, or with one that does not read
  NeedsCount,             // --emulate-count outside 1…MaxEmulated
  NeedsWholeNumber,       // `option`: --emulate-rate or --emulate-erase-ms
  PersistNeedsImage,      // --emulate-persist without --emulate-image
  PersistNeedsEachImage,  // --emulate-persist and an empty entry in the list
  PersistNeedsImageList,  // --emulate-persist, several programmers, one file
  NeedsEntryEach,         // `option`'s comma list is not `count` long
};

struct OptionIssue {
  OptionProblem problem = OptionProblem::None;
  std::string option;       // the option it is about, where the text names it
  std::uint32_t count = 0;  // NeedsEntryEach: the emulated programmers
  std::string error;        // the emulator's own (English) words for it
};

enum class Taken { NotOurs, Taken, Refused };
struct TakeResult {
  Taken taken = Taken::NotOurs;
  std::string error;  // for Refused: what the option needs
  OptionIssue issue;  // for Refused: the same, for a front end's own words
};

// Every option TakeEmulatorOption takes, for "did you mean ...?".
inline constexpr std::string_view EmulatorOptionNames[] = {
    "--emulate",       "--emulate-chip",    "--emulate-image", "--emulate-rate",  "--emulate-erase-ms",
    "--emulate-faults", "--emulate-instant", "--emulate-count", "--emulate-replay", "--replay-instant",
    "--emulate-persist"};

// Takes the option `name` when it is one of the emulator's; `value` gives
// its value (false when there is none).
TakeResult TakeEmulatorOption(const std::string& name, const std::function<bool(std::string&)>& value,
                              EmulatorOptions& options);

// What can only be judged once all options are read (comma lists, fault
// plans); nullopt when all is well.
std::optional<std::string> CheckEmulatorOptions(const EmulatorOptions& options);
// The same, as an OptionIssue.
std::optional<OptionIssue> FindEmulatorOptionIssue(const EmulatorOptions& options);

// One programmer's entry of an --emulate-chip/-image/-faults value: with
// several emulated programmers a comma list gives one entry per programmer
// (index 0-based); a value without a comma applies to all.
std::string EmulatedEntry(const std::string& value, std::uint32_t index, std::uint32_t count);

// The help lines of these options.
extern const char* const EmulatorUsage;

}  // namespace programmer_emu
