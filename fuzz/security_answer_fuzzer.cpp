// The boot loader's answers to the single-record commands, above all the
// security byte: any answer must give 'R', 'W' or '.', or the run's error
// ('?' when the user's stop cut the answer short), never a read outside the
// answer; the lock and boot-status answers are
// judged by their '.' and 'P' alone.
//
// Input: flags byte (bits 0-1 the command, bit 2 answer line by line, bits
// 3-4 the lock level asked for), then the answer text.
#include <cstdint>
#include <string>

#include "fuzz/answer_port.h"
#include "fuzz/capture_console.h"
#include "fuzz/fuzz_input.h"
#include "vestral/core/maintenance.h"

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte follows the first "F2" (the checksum of the echoed request), high
// digit first: bit 4 clear is read-locked, else bit 0 clear write-locked.
char expectedState(const std::string& answer, bool& readable) {
  const std::size_t at = answer.find("F2");
  readable = at != std::string::npos && at + 3 < answer.size() && hexValue(answer[at + 2]) >= 0 &&
             hexValue(answer[at + 3]) >= 0;
  if (!readable) return 0;
  if (hexValue(answer[at + 2]) % 2 == 0) return vestral::SecurityReadLocked;
  if (hexValue(answer[at + 3]) % 2 == 0) return vestral::SecurityWriteLocked;
  return vestral::SecurityOpen;
}

bool holds(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.byte();
  const int command = flags & 3;
  const bool byLine = (flags & 4) != 0;
  const std::int32_t level = 1 + ((flags >> 3) & 3);  // 1 to 4: 2 and 3 are the real ones

  vestral::StopSignal stop;
  fuzz::AnswerPort port(fuzz::answerPieces(input.rest(), byLine), stop);
  fuzz::CaptureConsole console;
  vestral::ManualClock clock;
  vestral::Settings settings;
  settings.LockLevel = level;
  vestral::Run run(settings, port, console, stop, clock);
  const std::string& answer = run.link().LastAnswer;

  switch (command) {
    case 0: {
      char state = 0;
      bool threw = false;
      try {
        state = vestral::ReadSecurityState(run);
      } catch (const vestral::RunError&) {
        threw = true;
      }
      bool readable = false;
      const char expected = expectedState(answer, readable);
      // An answer cut short by the user's stop is the abort, not the run's error.
      if (!readable && stop.raised()) {
        fuzz::require(!threw && state == vestral::SecurityUnknown, "a stopped security request is unknown, no error");
        break;
      }
      fuzz::require(threw == !readable, "an unreadable security answer is the run's error, and only that");
      if (readable) fuzz::require(state == expected, "security state follows bits 4 and 0 of the byte");
      break;
    }
    case 1: {
      vestral::SetLockLevel(run);
      if (level != 2 && level != 3) {
        fuzz::require(port.wire().empty(), "no lock record for a level other than 2 and 3");
        break;
      }
      fuzz::require(holds(console.text(), "Chip successfully locked - level ") == holds(answer, "."),
                    "lock success reported exactly when the answer holds '.'");
      fuzz::require(holds(console.text(), "Chip already locked.") == holds(answer, "P"),
                    "lock refusal reported exactly when the answer holds 'P'");
      fuzz::require((run.exitCode() == vestral::exit_code::Locked) == holds(answer, "P"), "a refused lock sets the exit code");
      break;
    }
    case 2:
      vestral::SetBootStatusByte(run);
      fuzz::require(holds(console.text(), "Boot status byte 00h successfully set.") == holds(answer, "."),
                    "boot status success reported exactly when the answer holds '.'");
      fuzz::require(holds(console.text(), "Boot status byte 00h unsuccessfully set.") == holds(answer, "P"),
                    "boot status refusal reported exactly when the answer holds 'P'");
      break;
    default:
      vestral::EraseChip(run);
      fuzz::require(holds(console.text(), "Full chip erase done."), "erase reports completion whatever the answer");
      break;
  }
  return 0;
}
