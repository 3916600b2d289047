#pragma once
// The programmer as a transcript recorded it: each transfer the host starts
// must be the next one recorded (same pipe, same length, same bytes sent),
// and ends as it ended then, at the recorded pace or at once. A host that
// departs from the recording, or goes on past its end, is told where, and
// the run ends there.
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "brennik/core/pipes.h"
#include "common/transcript_reader.h"
#include "brennik/platform/transcript/transcript_entry.h"

namespace programmer_emu {

using brennik::Millis;
using brennik::Pipe;

using ReplayError = chiptools::TranscriptError;

// The entries of a transcript file; throws ReplayError naming the line that
// is not one.
std::vector<brennik::transcript::Entry> LoadTranscript(const std::string& path);

class ReplayPipes final : public brennik::Pipes {
 public:
  // `report` hears the one line that says where the host departed; the
  // transfer then throws brennik::ProgramEnd with exit code 1.
  ReplayPipes(std::vector<brennik::transcript::Entry> entries, brennik::Clock& clock, bool instant,
              std::function<void(const std::string&)> report);
  std::unique_ptr<brennik::Transfer> start(Pipe pipe, std::span<std::uint8_t> buffer) override;

 private:
  [[noreturn]] void depart(const std::string& why);

  std::vector<brennik::transcript::Entry> entries_;
  brennik::Clock& clock_;
  bool instant_;
  std::function<void(const std::string&)> report_;
  std::size_t next_ = 0;
};

}  // namespace programmer_emu
