#pragma once
// The command line of vestral: the rewrite of "-x value" into "-x:value",
// the parameter split, the option lookup, the option values and the help
// screen. Everything after start-up reads Settings, never the command line.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vestral {

class Console;
class StopSignal;

// Every option value, filled once when the options are read.
struct Settings {
  std::string HexFileName;          // -f; the transfer step later replaces it
  std::string portName = "COM1";    // -c, used as given
  unsigned baudRate = 9600;         // -b, always one of the standard rates
  std::uint8_t RecordSize = 16;     // -i, data bytes per transfer record (1 to 43)
  std::int32_t LockLevel = 0;       // -l, 0 = no lock step
  std::int32_t CrcStopAddress = -1; // -s, -1 = no checksum record, else 0000h to FFFEh
  std::string OscillatorRecord;     // -q, the finished record with CR LF; empty = none
  std::int32_t ReadTarget = 0;      // -r, 0 write, 1 read the EEPROM, 2 read the flash
  bool EraseFirst = false;          // -e
  bool ByteByByte = false;          // -m
  bool PsenViaRts = false;          // -p
  bool VerifyAfterWrite = false;    // -v
  bool ConsoleWindowCommand = false;// -d (nothing to do on Linux)
  bool HelpRequested = false;       // a parameter that is -h, /h, -? or /?
  std::uint16_t TextColour = 16;    // -t, 16 and above leave the colours alone
  bool noParameters = false;        // nothing after the program path: help screen
  // One line each (without "vestral: " and line end) for what the command
  // line holds that the run will not use as written: a repeated option, a
  // rate that falls back to 9600, a colour that is none.
  std::vector<std::string> warnings;
  // One line each for what refuses the run before the port opens: a
  // parameter no option takes, an option without its value or with another
  // option where its value belongs, a flag value other than 0 or 1.
  std::vector<std::string> refusals;
};

// An option value that cannot be used; the text is the whole message
// printed after the error prefix.
// `hint` says what the option takes, for a line beside the error.
class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  OptionError(const std::string& message, std::string hint) : std::runtime_error(message), hint_(std::move(hint)) {}
  const std::string& hint() const noexcept { return hint_; }

 private:
  std::string hint_;
};

// The command-line text as one line: the program path as invoked and the
// arguments joined by blanks, an argument holding a blank (or a tab or
// control byte) put in quotes.
std::string commandLineFromArgs(const std::vector<std::string>& args);

// Turns the blank behind the first "-x " of each value-taking letter into a
// colon, in place, in letter order.
std::string rewriteCommandLine(std::string line);

// The words of a command line after the program path; a stretch in double
// quotes stays in one word and loses its quotes.
std::vector<std::string> splitParameters(std::string_view line);

// The value behind the first parameter "-x:" or "/x:" (letter case ignored),
// or an empty text.
std::string FindOption(const std::vector<std::string>& parameters, char letter);

// Reads every option from the command-line text. Throws OptionError on a value
// that is not a number or cannot work (record size, checksum address, -q).
Settings ParseOptions(std::string_view commandLine);

// Where the value of FindOption comes from: the index of that parameter,
// or -1 when none carries the option.
int FindOptionIndex(const std::vector<std::string>& parameters, char letter);

// The 76-column banner: name and version at the left, date at the right.
std::string bannerLine();

// "Vestral 0.2.3": the name and version the banner and help screen show.
std::string bannerVersion();

// Prints the help screen and waits for one input line (not when `stop`
// says the run is ending: SIGTERM, SIGHUP). Without `waitForEnter` the
// screen ends before its prompt and nothing is read.
void ShowHelp(Console& console, const StopSignal* stop = nullptr, bool waitForEnter = true);

// The lines `vestral --help` adds on standard error beside the help screen
// (which keeps its COM port names): the port names on Linux and the
// emulator to try the program with.
std::vector<std::string> helpHints();

// The standard rates a port may run at; any other -b value falls back to 9600.
bool isStandardRate(long long rate);

}  // namespace vestral
