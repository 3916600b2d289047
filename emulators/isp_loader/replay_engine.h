#pragma once
// The boot loader as a Vestral transcript recorded it. The host's bytes must
// be those it sent then, in the same order; once they are all in, what the
// loader sent after them goes out, at the recorded pace or at once. A host
// that departs from the recording, or goes on past its end, is told where
// (one line to the report) and the line is closed.
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/transcript_reader.h"
#include "emulators/isp_loader/line_device.h"

namespace isp_loader {

using ReplayError = chiptools::TranscriptError;

struct RecordedRun {
  Micros at{0};
  bool fromHost = false;
  std::string bytes;
};

// The byte runs of a transcript file (its other events are left out);
// throws ReplayError naming the line that is not an entry.
std::vector<RecordedRun> LoadTranscript(const std::string& path);

class ReplayEngine final : public LineDevice {
 public:
  ReplayEngine(std::vector<RecordedRun> runs, bool instant, std::function<void(const std::string&)> report);

  void receive(std::string_view bytes, Micros now) override;
  std::string takeOutput(Micros now) override;
  std::optional<Micros> nextOutputDue() const override;
  bool closed() const override { return departed_; }
  bool departed() const { return departed_; }

 private:
  void sendWhatFollows(Micros now);
  void depart(const std::string& why);

  std::vector<RecordedRun> runs_;
  bool instant_;
  std::function<void(const std::string&)> report_;
  std::size_t next_ = 0;      // the run being matched or sent
  std::size_t matched_ = 0;   // bytes of runs_[next_] the host has sent so far
  Micros anchorRecorded_{0};  // the recorded time of the last run done ...
  Micros anchorNow_{0};       // ... and when it was done here
  struct Due {
    std::string bytes;
    Micros at;
  };
  std::deque<Due> output_;
  bool departed_ = false;
};

}  // namespace isp_loader
