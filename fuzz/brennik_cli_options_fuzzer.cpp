// brennik-cli's command line, as the argument vector a shell hands over
// (arguments separated by NUL bytes): any vector gives options or the usage
// error with a message, never a crash; the options it gives name a command
// and a file wherever the command needs one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "brennik/cli/cli_options.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> args = fuzz::nulSeparatedWords(text);
  const auto parsed = brennik::cli::ParseOptions(args);
  if (const auto* error = std::get_if<brennik::cli::UsageError>(&parsed)) {
    fuzz::require(!error->message.empty(), "a usage error says what is wrong");
    return 0;
  }
  const auto& options = std::get<brennik::cli::Options>(parsed);
  using brennik::cli::Command;
  if (!options.list && (options.command == Command::Write || options.command == Command::Verify))
    fuzz::require(!options.file.empty(), "write and verify name their file");
  fuzz::require(options.waitLimit >= 0, "a wait limit is not negative");
  fuzz::require(options.emulateCount >= 1 && options.emulateCount <= programmer_emu::MaxEmulated,
                "an emulated programmer count in range");
  return 0;
}
