// A transcript in isp-loader-emulator --replay's place: whatever its bytes,
// loading it gives byte runs or ReplayError, never a crash. A host that sends
// exactly the recorded host runs, in order, never departs; one that goes on
// with NUL bytes past them (the byte an empty run once matched) departs or
// is answered, and nothing reads past a run.
#include <cstdint>
#include <fstream>
#include <string>

#include "emulators/isp_loader/replay_engine.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/scratch_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = (fuzz::scratchDir() / "loader.jsonl").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<isp_loader::RecordedRun> runs;
  try {
    runs = isp_loader::LoadTranscript(path);
  } catch (const isp_loader::ReplayError&) {
    return 0;
  }
  std::vector<std::string> fromHost;
  for (const auto& run : runs) {
    fuzz::require(!run.bytes.empty(), "every run holds a byte");
    fuzz::require(run.at.count() >= 0, "times are not negative");
    if (run.fromHost) fromHost.push_back(run.bytes);
  }
  for (const bool instant : {true, false}) {
    std::string reported;
    isp_loader::ReplayEngine engine(runs, instant, [&](const std::string& why) { reported = why; });
    isp_loader::Micros now{0};
    for (const std::string& bytes : fromHost) {
      engine.receive(bytes, now);
      // Paced output comes due; take it at its time.
      while (const auto due = engine.nextOutputDue()) {
        now = std::max(now, *due);
        engine.takeOutput(now);
      }
    }
    fuzz::require(!engine.departed(), "the recorded host runs replay");
    engine.receive(std::string(2, '\0'), now);
    fuzz::require(engine.departed() == !reported.empty(), "a departure is reported");
  }
  return 0;
}
