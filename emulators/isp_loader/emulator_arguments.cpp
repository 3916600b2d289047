/*
 * Turns the emulator's command-line arguments into an EmulatorArguments value, reading every
 * number through one digit-by-digit reader with its own upper limit. Options are read left to
 * right, so a later one overrides an earlier one. The first --help or --version ends the reading
 * before any further check, including the rate check at the end.
 */
#include "emulators/isp_loader/emulator_arguments.h"

#include <cstdio>
#include <stdexcept>

namespace isp_loader {

const char* const EmulatorUsage =
    "usage: isp-loader-emulator [options]\n"
    "  --rate N        line rate for pacing (default 9600)\n"
    "  --paced         send at the line rate, ten bits a byte (default: as fast as possible)\n"
    "  --erase-ms N    time a full chip erase takes (default 3000)\n"
    "  --spin-us N     spend the last N us before each byte is due polling instead of\n"
    "                  sleeping: character times kept to the microsecond, at the cost\n"
    "                  of a busy core while bytes flow (default 0)\n"
    "  --split-at N    hand each record's echo and answer over in two chunks, the first N\n"
    "                  characters and the rest 2 ms later (a late host, a USB adapter)\n"
    "  --flash FILE    preload the flash from a binary file (from address 0)\n"
    "  --eeprom FILE   preload the EEPROM from a binary file (from address 0)\n"
    "  --security XX   software security byte at start, hex (default FF)\n"
    "  --faults LINE   faults to inject, e.g. \"seed=7 no-echo:3 checksum@5 silence@9:2000\"\n"
    "  --replay FILE   answer as the loader did in a transcript vestral wrote (VESTRAL_TRANSCRIPT)\n"
    "  --replay-instant  with --replay: answer at once, not at the recorded pace\n"
    "  --help          this text\n"
    "  --version       the program's version\n";

namespace {

// Digits only, at most `max`: a sign, blanks, a prefix or a fraction is refused,
// and the message names the option and the value as given.
unsigned long numberArgument(const std::string& option, const std::string& text, int base, unsigned long max) {
  // Large enough for either wording together with the largest unsigned long in decimal or hex.
  char limit[48];
  // The limit is shown in the option's own base, so --security reports "a hexadecimal number up to
  // FF".
  std::snprintf(limit, sizeof limit, base == 16 ? "a hexadecimal number up to %lX" : "a whole number up to %lu", max);
  // Thrown for empty text, for any character that is not a digit of the base, and for the first
  // digit that takes the value past max.
  const auto refuse = [&] { return std::invalid_argument(option + " needs " + limit + ", not \"" + text + "\""); };
  if (text.empty()) throw refuse();
  unsigned long value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) throw refuse();
    // Leading zeros are accepted: "0009600" reads as 9600.
    value = value * static_cast<unsigned long>(base) + static_cast<unsigned long>(digit);
    // Checking after each digit keeps value at most max times base plus a digit, which fits for
    // every limit used here; "--rate 4000001" fails on its last digit.
    if (value > max) throw refuse();
  }
  return value;
}

}  // namespace

EmulatorArguments ParseEmulatorArguments(const std::vector<std::string>& args) {
  EmulatorArguments parsed;
  LoaderConfig& config = parsed.config;
  // Set before the loop so that --erase-ms can override it; the rate and the other defaults are
  // LoaderConfig's own.
  config.eraseTime = std::chrono::milliseconds(3000);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // value() consumes the next argument by advancing i, so an option's value is never read as an
    // option; at the end of the list it throws instead.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--rate") config.baudRate = static_cast<unsigned>(numberArgument(arg, value(), 10, 4000000));
    else if (arg == "--paced") config.paced = true;
    else if (arg == "--erase-ms") config.eraseTime = std::chrono::milliseconds(numberArgument(arg, value(), 10, 3600000));
    else if (arg == "--spin-us") parsed.spinWindow = std::chrono::microseconds(numberArgument(arg, value(), 10, 100000));
    else if (arg == "--split-at") config.splitAt = numberArgument(arg, value(), 10, 100000);
    else if (arg == "--flash") parsed.flashFile = value();
    else if (arg == "--eeprom") parsed.eepromFile = value();
    else if (arg == "--security") config.securityByte = static_cast<std::uint8_t>(numberArgument(arg, value(), 16, 0xFF));
    else if (arg == "--faults") parsed.faults = FaultPlan::parse(value());
    else if (arg == "--replay") parsed.replayFile = value();
    else if (arg == "--replay-instant") parsed.replayInstant = true;
    else if (arg == "--help" || arg == "-h") parsed.help = true;
    else if (arg == "--version") parsed.version = true;
    else throw std::invalid_argument("unknown option " + arg);
    // The first of --help and --version ends the reading, as it ends the run.
    if (parsed.help || parsed.version) return parsed;
  }
  // Checked after the loop, so "--rate 0" is refused wherever it appears, unless --help or
  // --version ended the reading first.
  if (config.baudRate == 0) throw std::invalid_argument("--rate must be above 0");
  return parsed;
}

}  // namespace isp_loader
