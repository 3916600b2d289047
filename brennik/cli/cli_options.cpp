#include "brennik/cli/cli_options.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <string_view>
#include <utility>

#include "common/closest_name.h"
#include "brennik/core/chip_records.h"
#include "common/whole_number.h"


namespace brennik::cli {

const char* const UsageText =
    "Usage: brennik-cli [options] identify | read [FILE] | erase | write FILE [--no-erase] [--check-blank]\n"
    "       brennik-cli [options] verify FILE\n"
    "       brennik-cli [--chips PATH] chips list | add | remove | export | import ...\n"
    "\n"
    "  identify           identify the chip in the socket\n"
    "  read [FILE]        read the chip; with FILE save it there (never overwrites)\n"
    "  erase              erase the chip and check it is blank\n"
    "  write FILE         write FILE (exactly the chip's size) and verify it\n"
    "    --no-erase       do not erase first even where the chip asks for it\n"
    "    --check-blank    when the write does not erase first, check the chip is blank (all FFh)\n"
    "                     and write nothing if it is not\n"
    "  verify FILE        compare the chip with FILE (exactly the chip's size); exit 5 if they differ\n"
    "                     (a HEX or S-record FILE may leave gaps: they count as FFh)\n"
    "  chips list [TEXT]  list the chip table (records whose Code or Name holds TEXT)\n"
    "  chips add CODE NAME SIZE TERASE TWRITE TYPE\n"
    "                     add a chip (SIZE 64K 128K 256K 512K 1M 2M 4M 8M; numbers decimal,\n"
    "                     $hex or 0xhex)\n"
    "  chips remove CODE  remove the chip with that Code\n"
    "  chips export FILE.csv           write the table as CSV (never overwrites)\n"
    "  chips import FILE.csv [--replace]  add the CSV's new Codes, or replace all records\n"
    "                     (a change keeps the old table as chips.db.bak; no programmer needed)\n"
    "\n"
    "Options (--option=VALUE works as --option VALUE):\n"
    "  --chips PATH       chip table (default: chips.db in the working directory, else\n"
    "                     $XDG_DATA_HOME/brennik/chips.db, else the installed sample)\n"
    "  --chip CODE        use the table's record CODE (four hex digits) instead of the\n"
    "                     chip's own ID, for a chip that answers none or a wrong one\n"
    "  --report FILE      write a JSON report of the run to FILE\n"
    "  --format bin|ihex|srec  the image file's format (default: by its extension, .hex .ihx\n"
    "                     .s19 .s28 .s37 .srec .mot; else by its contents; a read's FILE binary)\n"
    "  --record-bytes 16|32    data bytes in each line of a HEX or S-record file read saves\n"
    "                     (default 16)\n"
    "  --wait-limit N     times to wait again for a transfer still short at its deadline\n"
    "                     before ending (default 1)\n"
    "  --emulate          use the programmer emulator instead of the USB programmer\n"
    "  --emulate-chip CODE         the emulated chip by its Code in the table (default 0120)\n"
    "  --emulate-image FILE        the emulated chip's contents (default: erased)\n"
    "  --emulate-rate BYTES_PER_S  pace the emulated data transfers (default: instant)\n"
    "  --emulate-erase-ms MS       how long the emulated erase takes (default 0)\n"
    "  --emulate-faults \"PLAN\"     inject faults, e.g. \"seed=1 stall@2:0 flip@1:3\"\n"
    "  --emulate-instant           simulated time: waits cost no real time\n"
    "  --transcript FILE           record every transfer with the programmer in FILE\n"
    "                              (JSON lines; FILE must not exist yet)\n"
    "  --emulate-replay FILE       the programmer answers as the transcript FILE recorded it\n"
    "  --replay-instant            with --emulate-replay: at once, not at the recorded pace\n"
    "  --json             one JSON document on standard output: the run's report, the list of\n"
    "                     --list or chips list, or the summary of --all; the log goes to\n"
    "                     standard error\n"
    "\n"
    "Several programmers:\n"
    "  --list             list the programmers found: name, manufacturer, product, serial\n"
    "  --device NAME      use the programmer NAME (bus-port such as 1-1.4, or its serial)\n"
    "  --all              run the operation on every programmer at once; a read's FILE\n"
    "                     and --report FILE must hold {device}, each programmer's name\n"
    "  --emulate-count N  emulate N programmers, emu-1 ... emu-N; --emulate-chip, -image\n"
    "                     and -faults take a comma list with one entry for each\n";

namespace {

constexpr std::string_view OptionNames[] = {
    "--chips", "--chip", "--report", "--wait-limit", "--emulate", "--emulate-chip", "--emulate-image",
    "--emulate-rate", "--emulate-erase-ms", "--emulate-faults", "--emulate-instant", "--transcript",
    "--emulate-replay", "--replay-instant", "--list", "--device", "--all", "--emulate-count", "--no-erase", "--check-blank",
    "--json", "--help", "--version", "--format", "--record-bytes"};
constexpr std::string_view CommandNames[] = {"identify", "read", "erase", "write", "verify", "chips"};

// "unknown option --emulat: did you mean --emulate?"
UsageError unknown(const char* what, const std::string& word, std::span<const std::string_view> names) {
  const auto near = chiptools::ClosestName(word, names);
  return UsageError{std::string("unknown ") + what + " " + word + (near ? ": did you mean " + *near + "?" : "")};
}

}  // namespace

std::variant<Options, UsageError> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::string> words;
  bool recordBytesGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // "--name=value" is "--name value".
    const std::size_t equals = args[i].starts_with("--") ? args[i].find('=') : std::string::npos;
    const std::string arg = args[i].substr(0, equals);
    std::optional<std::string> attached;
    if (equals != std::string::npos) attached = args[i].substr(equals + 1);
    auto value = [&](std::string& out) -> bool {
      if (attached) {
        out = *attached;
        attached.reset();
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string text;
    const auto emulator = programmer_emu::TakeEmulatorOption(arg, value, options);
    if (emulator.taken == programmer_emu::Taken::Refused) return UsageError{emulator.error};
    if (emulator.taken == programmer_emu::Taken::Taken) {
      // taken by the emulator's own parser
    } else if (arg == "--transcript") {
      if (!value(options.transcript) || options.transcript.empty()) return UsageError{"--transcript needs a file"};
    } else if (arg == "--no-erase") {
      options.noErase = true;
    } else if (arg == "--check-blank") {
      options.checkBlank = true;
    } else if (arg == "--chips") {
      if (!value(options.chips) || options.chips.empty()) return UsageError{"--chips needs a path"};
    } else if (arg == "--chip") {
      if (!value(options.chip) || !brennik::ParseChipCode(options.chip)) {
        return UsageError{"--chip needs a table Code of four hex digits, e.g. 1E64"};
      }
      for (char& c : options.chip) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (arg == "--report") {
      if (!value(options.report) || options.report.empty()) return UsageError{"--report needs a file"};
    } else if (arg == "--format") {
      const auto format = value(text) ? ImageFormatByName(text) : std::nullopt;
      if (!format) return UsageError{"--format needs bin, ihex or srec"};
      options.imageFiles.format = format;
    } else if (arg == "--record-bytes") {
      if (!value(text) || (text != "16" && text != "32")) return UsageError{"--record-bytes needs 16 or 32"};
      options.imageFiles.recordBytes = text == "16" ? 16 : 32;
      recordBytesGiven = true;
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--device") {
      if (!value(options.device) || options.device.empty()) return UsageError{"--device needs a name"};
    } else if (arg == "--wait-limit") {
      const auto n = value(text) ? chiptools::wholeNumber<std::uint32_t>(text) : std::nullopt;
      if (!n || *n > 1000000) return UsageError{arg + " needs a whole number"};
      options.waitLimit = static_cast<int>(*n);
    } else if (arg.starts_with("--")) {
      return unknown("option", arg, OptionNames);
    } else {
      words.push_back(arg);
      // The chips command's own words (names, --replace) are its to read.
      if (words.size() == 1 && arg == "chips") {
        words.insert(words.end(), args.begin() + static_cast<long>(i) + 1, args.end());
        // "chips list --json" as well as "--json chips list": a search text
        // is never an option.
        if (words.size() > 1 && words[1] == "list") {
          const auto json = std::remove(words.begin() + 2, words.end(), std::string("--json"));
          if (json != words.end()) options.json = true;
          words.erase(json, words.end());
        }
        break;
      }
    }
    if (attached) return UsageError{arg + " takes no value"};
  }
  if (const auto error = programmer_emu::CheckEmulatorOptions(options)) return UsageError{*error};
  if (options.all && !options.device.empty()) return UsageError{"--all and --device exclude each other"};
  if (options.all && (!options.transcript.empty() || !options.emulateReplay.empty())) {
    return UsageError{"--all takes no --transcript or --emulate-replay (they record or replay one programmer)"};
  }
  if (options.list) {
    if (!words.empty() || options.all || !options.device.empty()) return UsageError{"--list takes no command"};
    return options;
  }
  if (words.empty()) return UsageError{"no command given"};
  const std::string& command = words[0];
  if (command == "identify" || command == "erase") {
    if (words.size() != 1) return UsageError{command + " takes no file"};
    options.command = command == "identify" ? Command::Identify : Command::Erase;
  } else if (command == "read") {
    if (words.size() > 2) return UsageError{"read takes at most one file"};
    options.command = Command::Read;
    if (words.size() == 2) options.file = words[1];
  } else if (command == "write") {
    if (words.size() != 2) return UsageError{"write needs exactly one file"};
    options.command = Command::Write;
    options.file = words[1];
  } else if (command == "chips") {
    auto chips = ParseChipsCommand({words.begin() + 1, words.end()});
    if (auto* error = std::get_if<ChipsUsageError>(&chips)) return UsageError{error->message};
    options.command = Command::Chips;
    options.chipsCommand = std::get<ChipsCommand>(std::move(chips));
  } else if (command == "verify") {
    if (words.size() != 2) return UsageError{"verify needs exactly one file"};
    options.command = Command::Verify;
    options.file = words[1];
  } else {
    return unknown("command", command, CommandNames);
  }
  if (options.json && options.command == Command::Chips && options.chipsCommand.action != ChipsAction::List) {
    return UsageError{"--json goes with chips list, not chips " + words[1]};
  }
  if (options.noErase && options.command != Command::Write) return UsageError{"--no-erase belongs to write"};
  const bool takesImage =
      options.command == Command::Read || options.command == Command::Write || options.command == Command::Verify;
  if (options.imageFiles.format && !takesImage) return UsageError{"--format belongs to read, write and verify"};
  if (recordBytesGiven && options.command != Command::Read) {
    return UsageError{"--record-bytes belongs to read"};
  }
  if (options.checkBlank && options.command != Command::Write) return UsageError{"--check-blank belongs to write"};
  if (options.file.empty() && (options.command == Command::Write || options.command == Command::Verify)) {
    return UsageError{"write and verify need a file"};
  }
  if (options.all && options.command == Command::Read && !options.file.empty() &&
      options.file.find(DevicePlaceholder) == std::string::npos) {
    return UsageError{"with --all, read FILE must hold {device} (each programmer saves its own file)"};
  }
  if (options.all && !options.report.empty() && options.report.find(DevicePlaceholder) == std::string::npos) {
    return UsageError{"with --all, --report FILE must hold {device} (each programmer writes its own report)"};
  }
  return options;
}

}  // namespace brennik::cli
