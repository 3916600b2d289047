/*
 * Replays a recorded transcript as the boot loader's side of the line. LoadTranscript turns each
 * transcript line that has a "dir" into a RecordedRun. ReplayEngine checks the host's bytes
 * against the host runs one byte at a time, and once a host run is complete it queues the loader
 * runs that come next. Each queued run is due at its recorded distance from an anchor: the
 * recorded time of the last finished run, paired with the local time it finished. If the host
 * sends a wrong byte or goes past the end, the engine departs once: pending output is dropped, one
 * line goes to the report and closed() turns true.
 */
#include "emulators/isp_loader/replay_engine.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "common/json_line.h"

namespace isp_loader {
namespace {

constexpr const char* Header = R"({"transcript":"vestral","version":1})";

// The byte is read as unsigned char, so 0xFF prints as "FF" and is not sign-extended.
std::string hexByte(char c) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", static_cast<unsigned char>(c));
  return text;
}

}  // namespace

std::vector<RecordedRun> LoadTranscript(const std::string& path) {
  std::vector<RecordedRun> runs;
  chiptools::ReadTranscript(path, Header, "Vestral", [&](const std::string& line, const std::string& place, bool cutShort) {
    std::string error;
    const auto fields = chiptools::json::ParseFlatObject(line, error);
    if (!fields && cutShort) return false;  // the replay stops before half a last line
    if (!fields) throw ReplayError(place + ": " + error);
    const auto t = fields->find("t");
    const auto micros = t == fields->end() ? std::nullopt : chiptools::json::Number(t->second);
    if (!micros) throw ReplayError(place + ": no time \"t\"");
    // Times are differenced when the runs are paced.
    if (*micros > static_cast<std::uint64_t>(std::numeric_limits<Micros::rep>::max())) {
      // This check comes before the cast to Micros::rep, so a huge "t" cannot wrap into a negative
      // time.
      throw ReplayError(place + ": time \"t\" out of range");
    }
    const auto dir = fields->find("dir");
    if (dir == fields->end()) return true;  // open, close, clear, RTS: not bytes on the line
    const auto data = fields->find("data");
    const auto bytes = data == fields->end() ? std::nullopt : chiptools::json::Unhex(data->second);
    if ((dir->second != "out" && dir->second != "in") || !bytes) {
      throw ReplayError(place + ": a run needs \"dir\" out or in and hex \"data\"");
    }
    // The recorder writes no empty run; one would match no byte the host sends.
    if (bytes->empty()) throw ReplayError(place + ": a run with no bytes in \"data\"");
    // "out" is taken as a run the host sent and "in" as one the loader sent.
    runs.push_back({Micros(static_cast<Micros::rep>(*micros)), dir->second == "out",
                    std::string(bytes->begin(), bytes->end())});
    return true;
  });
  return runs;
}

ReplayEngine::ReplayEngine(std::vector<RecordedRun> runs, bool instant, std::function<void(const std::string&)> report)
    : runs_(std::move(runs)), instant_(instant), report_(std::move(report)) {
  // If the recording begins with loader runs, they are queued at once with both anchors at zero. A
  // first run recorded at t=500 is then due 500 us in when paced.
  sendWhatFollows(Micros{0});
}

void ReplayEngine::depart(const std::string& why) {
  // Only the first departure is reported; any later call does nothing.
  if (departed_) return;
  departed_ = true;
  output_.clear();
  if (report_) report_(why);
}

// Queues the loader's runs that stand next in the recording, each at its
// recorded distance from the run before it.
void ReplayEngine::sendWhatFollows(Micros now) {
  while (next_ < runs_.size() && !runs_[next_].fromHost) {
    const RecordedRun& run = runs_[next_];
    // For example, with anchorRecorded_=1000, anchorNow_=3000 and run.at=1200, the run is due at
    // 3200. If now is already later, it is due at now. With instant_ set, it is due at now
    // whatever the gaps were.
    const Micros at = instant_ ? now : std::max(now, anchorNow_ + (run.at - anchorRecorded_));
    output_.push_back({run.bytes, at});
    anchorRecorded_ = run.at;
    anchorNow_ = at;
    ++next_;
  }
}

void ReplayEngine::receive(std::string_view bytes, Micros now) {
  // Entries are numbered as the transcript's byte runs, from 1.
  for (std::size_t i = 0; i < bytes.size() && !departed_; ++i) {
    // All runs are matched; the count names only the bytes left in this call.
    if (next_ >= runs_.size()) {
      depart("replay: the recording ends after entry " + std::to_string(runs_.size()) + "; the host sent " +
             std::to_string(bytes.size() - i) + " more bytes, the first " + hexByte(bytes[i]));
      return;
    }
    const RecordedRun& run = runs_[next_];
    // Outside sendWhatFollows, next_ points at a host run or past the end. LoadTranscript rejects
    // empty runs, which keeps run.bytes[matched_] in range.
    if (run.bytes[matched_] != bytes[i]) {
      depart("replay: the host departed from the recording at entry " + std::to_string(next_ + 1) + ", byte " +
             std::to_string(matched_ + 1) + ": recorded " + hexByte(run.bytes[matched_]) + ", the host sent " +
             hexByte(bytes[i]));
      return;
    }
    if (++matched_ == run.bytes.size()) {
      matched_ = 0;
      // The anchor moves to the moment the host run finished here, so the loader's answer is paced
      // from then.
      anchorRecorded_ = run.at;
      anchorNow_ = now;
      ++next_;
      sendWhatFollows(now);
    }
  }
}

std::string ReplayEngine::takeOutput(Micros now) {
  std::string due;
  // Output stops at the first entry that is not due yet.
  while (!output_.empty() && output_.front().at <= now) {
    due += output_.front().bytes;
    output_.pop_front();
  }
  return due;
}

std::optional<Micros> ReplayEngine::nextOutputDue() const {
  if (output_.empty()) return std::nullopt;
  return output_.front().at;
}

}  // namespace isp_loader
