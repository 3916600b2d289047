#include "vestral/core/options.h"

#include <array>
#include <cstdio>
#include <limits>
#include <optional>

#include "common/closest_name.h"
#include "vestral/core/console.h"

namespace vestral {
namespace {

constexpr std::string_view ValueLetters = "bcdefilmpqrstv";
constexpr std::string_view SwitchCharacters = "-/";
constexpr std::string_view ProgramName = "Vestral";
constexpr std::string_view Version = "0.2.3";
constexpr std::string_view VersionDate = "28-10-02";
constexpr std::size_t BannerWidth = 76;

constexpr std::array<long long, 13> StandardRates = {110,   300,   600,   1200,  2400,  4800,  9600,
                                                     14400, 19200, 38400, 56000, 57600, 115200};

std::string notAnInteger(std::string_view text) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "'" + text.
  std::string message(1, '\'');
  message += text;
  message += "' is not a valid integer value";
  return message;
}

int digitValue(char c, int base) {
  int value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  return value < base ? value : -1;
}

// Decimal with an optional sign, or "$" and hexadecimal digits (which may run
// up to FFFFFFFF and then wrap, as 32-bit hex constants do). Anything else,
// or a number beyond 32 bits, is refused with the conversion message.
std::int32_t toInteger(std::string_view text) {
  std::size_t pos = 0;
  int base = 10;
  bool negative = false;
  if (pos < text.size() && text[pos] == '$') {
    base = 16;
    ++pos;
  } else if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  if (pos == text.size()) throw OptionError(notAnInteger(text));
  long long value = 0;
  const long long limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
  for (; pos < text.size(); ++pos) {
    const int digit = digitValue(text[pos], base);
    if (digit < 0) throw OptionError(notAnInteger(text));
    value = value * base + digit;
    if (value > limit) throw OptionError(notAnInteger(text));
  }
  if (negative) value = -value;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFFLL));
}

// What an option with a number takes, said beside a refused value.
std::string takesText(char letter) {
  switch (letter) {
    case 'b': return "-b takes a rate in Bd such as 57600 (110 to 115200)";
    case 'l': return "-l takes the lock level 2 or 3";
    case 's': return "-s takes a hexadecimal address such as 7FFF";
    case 't': return "-t takes a colour number from 0 to 15";
    case 'q': return "-q takes the oscillator speed in MHz, 0 to 255";
    case 'i': return "-i takes the data bytes per record, 1 to 43";
    default: return {};
  }
}

// The number behind -letter, or the conversion message with what the
// option takes.
std::int32_t integerFor(char letter, std::string_view text) {
  try {
    return toInteger(text);
  } catch (const OptionError& error) {
    throw OptionError(error.what(), takesText(letter));
  }
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isSwitch(std::string_view parameter) {
  return !parameter.empty() && SwitchCharacters.find(parameter[0]) != std::string_view::npos;
}

// A word typed as an option rather than as a value: "/dev/ttyUSB0" is a
// value, "/b:57600" and "-x" are not.
bool looksLikeOption(std::string_view parameter) {
  if (parameter.empty()) return false;
  if (parameter[0] == '-') return true;
  return parameter[0] == '/' && (parameter.size() == 2 || parameter[2] == ':');
}

bool isHelpSwitch(std::string_view parameter) {
  return parameter == "-h" || parameter == "/h" || parameter == "-?" || parameter == "/?";
}

// What the value of each value-taking letter stands for, in a suggestion.
std::string_view placeholderFor(char letter) {
  switch (letter) {
    case 'b': return "RATE";
    case 'c': return "PORT";
    case 'f': return "FILE";
    case 'i': return "SIZE";
    case 'l': return "LEVEL";
    case 'q': return "MHZ";
    case 's': return "ADDRESS";
    case 't': return "COLOUR";
    default: return "1";  // the flags and -r
  }
}

// A value that is itself an option ("-f", "-f:demo.hex", "/r:1"): the value
// of the letter before it was left out, as in "-c -f demo.hex".
bool isOptionWord(std::string_view value) {
  if (value.size() < 2 || !isSwitch(value)) return false;
  const bool known = ValueLetters.find(lower(value[1])) != std::string_view::npos || lower(value[1]) == 'h' || value[1] == '?';
  return known && (value.size() == 2 || value[2] == ':');
}

// A switch of a value-taking letter in either case, as typed: "-f", "-F x", "/b:1".
bool namesValueLetter(std::string_view typed) {
  return isSwitch(typed) && typed.size() >= 2 && ValueLetters.find(lower(typed[1])) != std::string_view::npos &&
         (typed.size() == 2 || typed[2] == ':' || typed[2] == ' ');
}

// "did you mean ...?" for a word no option takes, when one is likely.
std::optional<std::string> meantFor(const std::string& typed) {
  // The letters are case-sensitive: "-R 1" is no -r.
  if (namesValueLetter(typed)) return "-" + std::string(1, lower(typed[1])) + typed.substr(2);
  if (typed.starts_with("/dev/") || typed.starts_with("COM")) return "-c " + typed;
  if (!isSwitch(typed) && typed.find('.') != std::string::npos) return "-f " + typed;
  static constexpr std::string_view Names[] = {"--help", "--version"};
  if (typed.starts_with("--")) return chiptools::ClosestName(typed, Names);
  return std::nullopt;
}

std::string withMeaning(std::string reason, const std::optional<std::string>& meant) {
  if (meant) reason += ": did you mean " + *meant + "?";
  return reason;
}

// The parameters no option takes, in their order: a switch without its
// colon is named together with the word behind it ("-R 1"), since that is
// how it was typed. A parameter the program does not know, an option
// without its value and an option where a value belongs refuse the run: a
// run that went on without them could write the chip the user meant to
// read. A repeated option only says that the first one counts.
void checkParameters(const std::vector<std::string>& parameters, Settings& settings) {
  std::vector<bool> used(parameters.size(), false);
  for (const char letter : ValueLetters)
    if (const int index = FindOptionIndex(parameters, letter); index >= 0) used[static_cast<std::size_t>(index)] = true;
  for (std::size_t i = 0; i < parameters.size(); ++i)
    if (isHelpSwitch(parameters[i])) used[i] = true;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (used[i]) continue;
    std::string typed = parameters[i];
    const bool switchWithoutValue = isSwitch(typed) && typed.size() == 2;
    if (switchWithoutValue && i + 1 < parameters.size() && !used[i + 1] && !looksLikeOption(parameters[i + 1]))
      typed += " " + parameters[++i];
    const bool knownLetter = namesValueLetter(typed);
    const int given = knownLetter ? FindOptionIndex(parameters, typed[1]) : -1;
    if (given >= 0 && given < static_cast<int>(i)) {
      settings.warnings.push_back("ignoring '" + typed + "': only the first -" + std::string(1, lower(typed[1])) + " counts");
    } else if (knownLetter && typed.size() == 2 && typed[1] == lower(typed[1])) {
      settings.refusals.push_back("'" + typed + "' has no value: did you mean " + typed + " " +
                                  std::string(placeholderFor(typed[1])) + "?");
    } else {
      settings.refusals.push_back(withMeaning("unknown parameter '" + typed + "'", meantFor(typed)));
    }
  }
  for (const char letter : ValueLetters) {
    const int index = FindOptionIndex(parameters, letter);
    if (index < 0) continue;
    const std::string& parameter = parameters[static_cast<std::size_t>(index)];
    const std::string value = parameter.substr(3);
    const std::string option = "-" + std::string(1, letter);
    if (value.empty()) {
      settings.refusals.push_back("'" + parameter + "' has no value: did you mean " + option + " " +
                                  std::string(placeholderFor(letter)) + "?");
    } else if (isOptionWord(value)) {
      std::string next = value;
      if (const std::size_t colon = next.find(':'); colon != std::string::npos) next[colon] = ' ';
      settings.refusals.push_back(option + " has no value: '" + value.substr(0, 2) + "' is the next option: did you mean " +
                                  option + " " + std::string(placeholderFor(letter)) + " " + next + "?");
    }
  }
}

// A flag is on with "1" and off with "0"; any other value refuses the run,
// naming the one it most likely meant.
void checkFlag(std::vector<std::string>& refusals, char letter, const std::string& value) {
  if (value.empty() || value == "1" || value == "0" || isOptionWord(value)) return;
  const std::string option = "-" + std::string(1, letter);
  std::string lowered;
  for (const char c : value) lowered += lower(c);
  std::optional<std::string> meant;
  if (lowered == "yes" || lowered == "y" || lowered == "on" || lowered == "true") meant = option + " 1";
  if (lowered == "no" || lowered == "n" || lowered == "off" || lowered == "false") meant = option + " 0";
  refusals.push_back(withMeaning(option + " takes 0 or 1, not '" + value + "'", meant));
}

std::string hex2(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%.2X", value);
  return buffer;
}

}  // namespace

bool isStandardRate(long long rate) {
  for (const long long standard : StandardRates)
    if (standard == rate) return true;
  return false;
}

std::string commandLineFromArgs(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) line += ' ';
    const std::string& arg = args[i];
    // Anything the split takes as a separator (blank, tab, control bytes)
    // keeps the argument whole only inside quotes.
    bool separates = arg.empty();
    for (const char c : arg) separates = separates || static_cast<unsigned char>(c) <= ' ';
    if (separates) line += '"' + arg + '"';
    else line += arg;
  }
  return line;
}

std::string rewriteCommandLine(std::string line) {
  for (const char letter : ValueLetters) {
    const std::string pattern{'-', letter, ' '};
    const std::size_t at = line.find(pattern);
    if (at != std::string::npos) line[at + 2] = ':';
  }
  return line;
}

std::vector<std::string> splitParameters(std::string_view line) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  bool first = true;
  while (true) {
    while (pos < line.size() && static_cast<unsigned char>(line[pos]) <= ' ') ++pos;
    if (pos == line.size()) break;
    std::string word;
    bool quoted = false;
    for (; pos < line.size(); ++pos) {
      const char c = line[pos];
      if (c == '"') quoted = !quoted;
      else if (!quoted && static_cast<unsigned char>(c) <= ' ') break;
      else word += c;
    }
    if (first) first = false;  // the program's own path
    else words.push_back(std::move(word));
  }
  return words;
}

int FindOptionIndex(const std::vector<std::string>& parameters, char letter) {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const std::string& parameter = parameters[i];
    if (!isSwitch(parameter)) continue;
    const std::size_t colon = parameter.find(':');
    if (colon == std::string::npos) continue;
    if (colon != 2 || lower(parameter[1]) != lower(letter)) continue;
    return static_cast<int>(i);
  }
  return -1;
}

std::string FindOption(const std::vector<std::string>& parameters, char letter) {
  const int index = FindOptionIndex(parameters, letter);
  if (index < 0) return {};
  const std::string& parameter = parameters[static_cast<std::size_t>(index)];
  return parameter.substr(parameter.find(':') + 1);
}

Settings ParseOptions(std::string_view commandLine) {
  const std::string line = rewriteCommandLine(std::string(commandLine));
  const std::vector<std::string> parameters = splitParameters(line);
  Settings settings;
  settings.noParameters = parameters.empty();
  const auto option = [&](char letter) { return FindOption(parameters, letter); };

  if (auto value = option('f'); !value.empty()) settings.HexFileName = value;
  if (auto value = option('c'); !value.empty()) settings.portName = value;
  checkParameters(parameters, settings);
  if (auto value = option('b'); !value.empty()) {
    const std::int32_t rate = integerFor('b', value);
    settings.baudRate = isStandardRate(rate) ? static_cast<unsigned>(rate) : 9600u;
    if (!isStandardRate(rate))
      settings.warnings.push_back(std::to_string(rate) + " Bd is not a standard rate; using 9600");
  }
  if (auto value = option('l'); !value.empty()) settings.LockLevel = integerFor('l', value);
  if (auto value = option('s'); !value.empty()) {
    const std::string text = "$" + value;
    const std::int32_t address = integerFor('s', text);
    if (address < 0 || address > 0xFFFE)
      throw OptionError("'" + value + "' is not a usable checksum stop address: -s takes 0000 to FFFE (hexadecimal)",
                        takesText('s'));
    settings.CrcStopAddress = address;
  }
  if (auto value = option('e'); value == "1") settings.EraseFirst = true;
  else checkFlag(settings.refusals, 'e', value);
  if (auto value = option('r'); value == "0") settings.ReadTarget = 1;
  else if (value == "1") settings.ReadTarget = 2;
  else if (!value.empty() && !isOptionWord(value))
    settings.refusals.push_back("-r takes 0 (read the EEPROM) or 1 (read the flash), not '" + value + "'");
  if (auto value = option('m'); value == "1") settings.ByteByByte = true;
  else checkFlag(settings.refusals, 'm', value);
  if (auto value = option('p'); value == "1") settings.PsenViaRts = true;
  else checkFlag(settings.refusals, 'p', value);
  if (auto value = option('t'); !value.empty()) {
    settings.TextColour = static_cast<std::uint16_t>(static_cast<std::uint32_t>(integerFor('t', value)) & 0xFFFFu);
    if (settings.TextColour >= 16)
      settings.warnings.push_back("-t " + value + " is no colour (0 to 15); the colours stay as they are");
  }
  if (auto value = option('q'); !value.empty()) {
    const std::int32_t mhz = integerFor('q', value);
    if (mhz < 0 || mhz > 255)
      throw OptionError("'" + value + "' is not a usable oscillator speed: -q takes 0 to 255 MHz", takesText('q'));
    const auto byte = static_cast<unsigned>(mhz);
    settings.OscillatorRecord = ":01000002" + hex2(byte) + hex2((253u - byte) & 0xFFu) + "\r\n";
  }
  if (auto value = option('v'); value == "1") settings.VerifyAfterWrite = true;
  else checkFlag(settings.refusals, 'v', value);
  if (auto value = option('d'); value == "1") settings.ConsoleWindowCommand = true;
  else checkFlag(settings.refusals, 'd', value);
  // Only a parameter that is itself a help switch asks for help: "-h"
  // inside a file name or a folder is part of that name.
  for (const std::string& parameter : parameters)
    if (isHelpSwitch(parameter)) settings.HelpRequested = true;
  if (auto value = option('i'); !value.empty()) {
    const auto size = static_cast<std::uint8_t>(static_cast<std::uint32_t>(integerFor('i', value)) & 0xFFu);
    if (size == 0 || size > 43)
      throw OptionError("'" + value + "' is not a usable record size: -i takes 1 to 43 data bytes", takesText('i'));
    settings.RecordSize = size;
  }
  // Each refusal and warning is one line on the terminal, whatever bytes the
  // parameter it quotes holds.
  for (std::vector<std::string>* lines : {&settings.refusals, &settings.warnings})
    for (std::string& line : *lines)
      for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return settings;
}

std::vector<std::string> helpHints() {
  return {"on Linux, -c takes a device path: /dev/ttyS0 for a built-in port (COM1 stands for it), "
          "/dev/ttyUSB0 or /dev/ttyACM0 for a USB serial adapter",
          "with no hardware, isp-loader-emulator plays the boot loader on a pseudo-terminal and names it: "
          "vestral -c /dev/pts/N ... (man isp-loader-emulator)"};
}

std::string bannerVersion() { return std::string(ProgramName) + " " + std::string(Version); }

std::string bannerLine() {
  std::string line = bannerVersion();
  line.append(BannerWidth - line.size() - VersionDate.size(), ' ');
  line += VersionDate;
  return line;
}

void ShowHelp(Console& console, const StopSignal* stop, bool waitForEnter) {
  struct Row {
    std::string_view option, description, fallback;
  };
  static constexpr std::array<Row, 14> Rows = {{
      {"-b", "baudrate <110, 115200>", "9600"},
      {"-c", "serial port number <COM1, COMn>", "COM1"},
      {"-e", "full chip erase <0,1>", "none"},
      {"-f", "intel hex file", "none"},
      {"-h -?", "Vestral help screen", "none"},
      {"-i", "intel hex record size", "16"},
      {"-l", "lock chip level <2,3>", "none"},
      {"-m", "transfer method selection <0,1>", "0"},
      {"-p", "manipulate PSEN bit via RTS <0,1>", "0"},
      {"-q", "T89c51RD2 oscillator speed in MHz", "none"},
      {"-r", "read eeprom/flash contents <0,1>", "none"},
      {"-s", "stop address of CRC calculation", "none"},
      {"-t", "set console text color <0,15>", "none"},
      {"-v", "verify writen data <0,1>", "none"},
  }};
  std::string text = bannerLine() + "\n";
  text += "\nUsage:  Vestral [-parameter]\n\n";
  text += "Parameter:      Description:                       Default value:\n\n";
  for (const Row& row : Rows) {
    std::string line = "   " + std::string(row.option);
    line.resize(16, ' ');
    line += row.description;
    line.resize(54, ' ');
    line += row.fallback;
    text += line + "\n";
  }
  text += "\nExample: Vestral -f lcd.hex -c COM2 -b 57600 -m 0 -p 1 -t 2 -q 22 -i 32\n\n";
  if (!waitForEnter) {
    console.write(text);
    console.flush();
    return;
  }
  text += "Press enter to continue ...";
  console.write(text);
  console.flush();
  if (stop != nullptr) (void)console.readLineUnlessEnding(*stop);
  else (void)console.readLine();
}

}  // namespace vestral
