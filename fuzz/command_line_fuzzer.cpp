// The command line, as text and as the argument vector a shell hands over.
// Any line must give usable settings (with the refusals, one line each, of
// what it cannot trust) or the option error, nothing else; an
// argument vector joined into the line must split back into the same
// arguments, or the options would read a different file or port than the
// user named.
//
// Input: flags byte (bit 0: the rest is an argument vector, arguments
// separated by NUL bytes; otherwise the rest is the line itself, program
// path first).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "vestral/core/options.h"
#include "vestral/core/transfer_records.h"

namespace {

void requireUsable(const vestral::Settings& settings) {
  fuzz::require(vestral::isStandardRate(settings.baudRate), "the port runs at a standard rate");
  fuzz::require(settings.RecordSize >= vestral::MinRecordSize && settings.RecordSize <= vestral::MaxRecordSize,
                "record size the transfer records can hold");
  fuzz::require(settings.CrcStopAddress == -1 ||
                    (settings.CrcStopAddress >= 0 && settings.CrcStopAddress <= vestral::MaxCrcStopAddress),
                "checksum address inside the flash");
  fuzz::require(settings.ReadTarget >= 0 && settings.ReadTarget <= 2, "read target is none, EEPROM or flash");
  // What refuses the run is said in one line each.
  for (const std::string& refusal : settings.refusals)
    fuzz::require(!refusal.empty() && refusal.find('\n') == std::string::npos, "a refusal is one line");
  const std::string& osc = settings.OscillatorRecord;
  if (!osc.empty()) {
    fuzz::require(osc.size() == 15 && osc.compare(0, 9, ":01000002") == 0 && osc.compare(13, 2, "\r\n") == 0,
                  "oscillator record of one data byte");
    unsigned sum = 0;
    for (std::size_t i = 1; i + 1 < 13; i += 2) sum += static_cast<unsigned>(std::stoul(osc.substr(i, 2), nullptr, 16));
    fuzz::require(sum % 256 == 0, "oscillator record checksum");
  }
}

std::vector<std::string> argumentsOf(std::string_view text) {
  std::vector<std::string> args{"vestral"};
  for (std::string& word : fuzz::nulSeparatedWords(text)) args.push_back(std::move(word));
  if (text.empty()) args.emplace_back();  // an empty input is one empty parameter
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const bool asArguments = (input.byte() & 1) != 0;
  const std::string_view rest = input.rest();

  std::string line(rest);
  if (asArguments) {
    const std::vector<std::string> args = argumentsOf(rest);
    line = vestral::commandLineFromArgs(args);
    // A double quote inside an argument has no spelling in the line.
    bool quoteFree = true;
    for (const std::string& arg : args) quoteFree = quoteFree && arg.find('"') == std::string::npos;
    if (quoteFree) {
      const std::vector<std::string> words = vestral::splitParameters(line);
      fuzz::require(words == std::vector<std::string>(args.begin() + 1, args.end()),
                    "the joined line splits back into the arguments");
    }
  }
  try {
    requireUsable(vestral::ParseOptions(line));
  } catch (const vestral::OptionError& error) {
    fuzz::require(std::string(error.what()).find('\'') == 0, "the option error quotes the value it refused");
  }
  return 0;
}
