/*
 * Parses and checks the emulator's command-line options, with one parser shared by both front
 * ends. TakeEmulatorOption handles one option at a time: it fills EmulatorOptions and returns
 * NotOurs, Taken or Refused, carrying both an English line and an OptionIssue.
 * FindEmulatorOptionIssue then checks what needs all the options together: persisted images, fault
 * plans and comma-list lengths. CheckEmulatorOptions reduces that issue to its line, and
 * EmulatedEntry, shared with the programmer factory, picks one programmer's entry out of a comma
 * list.
 */
#include "emulators/programmer/emulator_options.h"

#include <vector>

#include "common/whole_number.h"
#include "emulators/programmer/fault_plan.h"

namespace programmer_emu {

const char* const EmulatorUsage =
    "  --emulate          use the programmer emulator instead of the USB programmer\n"
    "  --emulate-chip CODE         the emulated chip by its Code in the table (default: the\n"
    "                              table's first chip the emulator can erase and write)\n"
    "  --emulate-image FILE        the emulated chip's contents (default: erased)\n"
    "  --emulate-persist           with --emulate-image: FILE keeps the chip between runs (read at\n"
    "                              start when it exists, written back at the end)\n"
    "  --emulate-rate BYTES_PER_S  pace the emulated data transfers (0: instant)\n"
    "  --emulate-erase-ms MS       how long the emulated erase takes\n"
    "  --emulate-faults \"PLAN\"     inject faults, e.g. \"seed=1 stall@2:0 flip@1:3\"\n"
    "  --emulate-instant           simulated time: waits cost no real time\n"
    "  --emulate-count N           emulate N programmers, emu-1 ... emu-N; --emulate-chip, -image\n"
    "                              and -faults take a comma list with one entry for each\n"
    "  --emulate-replay FILE       the programmer answers as the transcript FILE recorded it\n"
    "  --replay-instant            with --emulate-replay: at once, not at the recorded pace\n";

namespace {

// Splits at every comma and keeps empty entries: "a,,b" gives three entries, "a," gives two, and
// an empty string gives one empty entry.
std::vector<std::string> splitList(const std::string& value) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value.find(',', start);
    entries.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return entries;
    start = comma + 1;
  }
}

// The arguments are reordered into OptionIssue's field order: problem, option, count, error.
OptionIssue issue(OptionProblem problem, std::string error, std::string option = {}, std::uint32_t count = 0) {
  return {problem, std::move(option), count, std::move(error)};
}

// The English line is copied into both the result's error and its issue, so a front end can use
// either one.
TakeResult refused(OptionIssue why) {
  std::string error = why.error;
  return {Taken::Refused, std::move(error), std::move(why)};
}

constexpr const char* PlanNeeded = "--emulate-faults needs a plan such as \"seed=1 stall@2:0\"";

}  // namespace

// A value is split only with two or more programmers and a comma in it. "A,B" gives "B" for index
// 1 and an empty entry for index 2, while with one programmer "A,B" is returned whole.
std::string EmulatedEntry(const std::string& value, std::uint32_t index, std::uint32_t count) {
  if (count < 2 || value.find(',') == std::string::npos) return value;
  const auto entries = splitList(value);
  return index < entries.size() ? entries[index] : std::string();
}

TakeResult TakeEmulatorOption(const std::string& name, const std::function<bool(std::string&)>& value,
                              EmulatorOptions& options) {
  std::string text;
  if (name == "--emulate") {
    options.emulate = true;
  } else if (name == "--emulate-persist") {
    options.emulatePersist = true;
  } else if (name == "--emulate-instant" || name == "--replay-instant") {
    options.emulateInstant = true;
  } else if (name == "--emulate-replay") {
    // The replay file must be given and non-empty. Naming one also switches emulation on, as
    // --emulate-count does.
    if (!value(options.emulateReplay) || options.emulateReplay.empty()) {
      return refused(issue(OptionProblem::NeedsTranscript, "--emulate-replay needs a transcript file"));
    }
    options.emulate = true;
  } else if (name == "--emulate-chip") {
    // These three options accept any value that is given, including an empty one; an empty chip
    // code later means the default chip.
    if (!value(options.emulateChip)) return refused(issue(OptionProblem::NeedsCode, "--emulate-chip needs a code"));
  } else if (name == "--emulate-image") {
    if (!value(options.emulateImage)) return refused(issue(OptionProblem::NeedsFile, "--emulate-image needs a file"));
  } else if (name == "--emulate-faults") {
    if (!value(options.emulateFaults)) return refused(issue(OptionProblem::NeedsPlan, PlanNeeded));
  } else if (name == "--emulate-count") {
    // A missing value and an unparsable one are both refused with NeedsCount, as are 0 and
    // anything above MaxEmulated.
    const auto n = value(text) ? chiptools::wholeNumber<std::uint32_t>(text) : std::nullopt;
    if (!n || *n < 1 || *n > MaxEmulated) {
      return refused(issue(OptionProblem::NeedsCount, "--emulate-count needs a number from 1 to 64"));
    }
    options.emulateCount = *n;
    options.emulate = true;
  } else if (name == "--emulate-rate" || name == "--emulate-erase-ms") {
    const auto n = value(text) ? chiptools::wholeNumber<std::uint32_t>(text) : std::nullopt;
    if (!n) return refused(issue(OptionProblem::NeedsWholeNumber, name + " needs a whole number", name));
    (name == "--emulate-rate" ? options.emulateRate : options.emulateEraseMs) = *n;
  } else {
    // Any other name is left to the front end as Taken::NotOurs.
    return {};
  }
  return {Taken::Taken, {}};
}

std::optional<std::string> CheckEmulatorOptions(const EmulatorOptions& options) {
  // The error text is moved out of the issue that was found.
  if (auto found = FindEmulatorOptionIssue(options)) return std::move(found->error);
  return std::nullopt;
}

std::optional<OptionIssue> FindEmulatorOptionIssue(const EmulatorOptions& options) {
  if (options.emulatePersist) {
    if (options.emulateImage.empty()) {
      return issue(OptionProblem::PersistNeedsImage,
                   "--emulate-persist needs --emulate-image FILE (where the chip is kept)");
    }
    // With a comma list, each programmer's entry must be non-empty. For example "a,b" with three
    // programmers fails here at index 2, before the length check below could report
    // NeedsEntryEach.
    for (std::uint32_t k = 0; k < options.emulateCount; ++k) {
      if (EmulatedEntry(options.emulateImage, k, options.emulateCount).empty()) {
        return issue(OptionProblem::PersistNeedsEachImage,
                     "--emulate-persist needs an --emulate-image entry for each emulated programmer");
      }
    }
    // Without a comma every programmer gets the same file, which passes the loop above, so several
    // programmers sharing one persisted image are caught here.
    if (options.emulateCount >= 2 && options.emulateImage.find(',') == std::string::npos) {
      return issue(OptionProblem::PersistNeedsImageList,
                   "--emulate-persist with several programmers needs one --emulate-image FILE for each (a comma list)");
    }
  }
  // Each programmer's fault plan is parsed here so a bad one is reported before any programmer is
  // built; an empty entry means no faults.
  for (std::uint32_t k = 0; k < options.emulateCount; ++k) {
    const std::string plan = EmulatedEntry(options.emulateFaults, k, options.emulateCount);
    if (!plan.empty() && !FaultPlan::parse(plan)) return issue(OptionProblem::NeedsPlan, PlanNeeded);
  }
  for (const auto& [option, value] : {std::pair{"--emulate-chip", &options.emulateChip},
                                      std::pair{"--emulate-image", &options.emulateImage},
                                      std::pair{"--emulate-faults", &options.emulateFaults}}) {
    // Only comma lists with two or more programmers are checked, since a plain value applies to
    // every programmer. For example, a count of 3 with "a,b" is refused, and the issue carries the
    // option and the count.
    if (options.emulateCount >= 2 && value->find(',') != std::string::npos &&
        splitList(*value).size() != options.emulateCount) {
      return issue(OptionProblem::NeedsEntryEach,
                   std::string(option) + " needs one entry for each of the " + std::to_string(options.emulateCount) +
                       " emulated programmers",
                   option, options.emulateCount);
    }
  }
  return std::nullopt;
}

}  // namespace programmer_emu
