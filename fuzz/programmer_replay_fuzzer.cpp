// A transcript in brennik-cli --emulate-replay's place: whatever its bytes,
// loading it gives entries or ReplayError, never a crash. A host that starts
// exactly the recorded transfers, in order, gets each as recorded or the one
// line that says where the recording does not hold together (ProgramEnd),
// and the recorded pace never overflows.
#include <cstdint>
#include <fstream>
#include <string>

#include "brennik/core/program_end.h"
#include "emulators/programmer/manual_clock.h"
#include "emulators/programmer/replay_pipes.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = (fuzz::scratchDir() / "programmer.jsonl").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<brennik::transcript::Entry> entries;
  try {
    entries = programmer_emu::LoadTranscript(path);
  } catch (const programmer_emu::ReplayError&) {
    return 0;
  }
  for (const auto& entry : entries) fuzz::require(entry.micros >= 0, "times are not negative");
  for (const bool instant : {true, false}) {
    programmer_emu::ManualClock clock;
    std::string reported;
    programmer_emu::ReplayPipes pipes(entries, clock, instant, [&](const std::string& why) { reported = why; });
    try {
      for (const auto& entry : entries) {
        if (entry.op != brennik::transcript::Entry::Op::Start) continue;
        // The host's transfers are 16 or 4096 bytes; a longer one is left to the departure.
        std::vector<std::uint8_t> buffer(std::min<std::size_t>(entry.length, 65536));
        std::copy_n(entry.data.begin(), std::min(entry.data.size(), buffer.size()), buffer.begin());
        const auto transfer = pipes.start(entry.pipe, buffer);
        const brennik::TransferState state = transfer->wait(brennik::Millis{1000});
        fuzz::require(state.transferred <= buffer.size(), "no transfer moves more than asked");
      }
    } catch (const brennik::ProgramEnd&) {
      fuzz::require(!reported.empty(), "a departure is reported");
    }
  }
  return 0;
}
