/*
 * Replays a recorded transcript in place of the programmer's pipes. LoadTranscript parses the file
 * into entries. Each start() call checks the host's transfer against the next Start entry, then
 * consumes it together with the entry that ends it, walking the entries strictly in order through
 * next_. It returns a ReplayTransfer that finishes with the recorded status and bytes, after the
 * recorded delay or at once when instant. Any mismatch, or a transfer past the last entry, is
 * reported and ends the run with the fatal exit code.
 */
#include "emulators/programmer/replay_pipes.h"

#include <algorithm>

#include "brennik/core/exit_codes.h"
#include "brennik/core/program_end.h"

namespace programmer_emu {
namespace {

using brennik::TransferState;
using brennik::transcript::Entry;

// Uppercase hex of at most `most` bytes, space-separated, with " ..." when cut short; for example
// {0x80, 0x0A} gives "80 0A".
std::string hexOf(std::span<const std::uint8_t> bytes, std::size_t most = 16) {
  static constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < std::min(bytes.size(), most); ++i) {
    if (i) text += ' ';
    text += Digits[bytes[i] >> 4];
    text += Digits[bytes[i] & 0x0F];
  }
  if (bytes.size() > most) text += " ...";
  return text;
}

class ReplayTransfer final : public brennik::Transfer {
 public:
  // `end` is the recorded end (Done), or nullptr for a transfer that never
  // ended in the recording (given up while pending).
  ReplayTransfer(brennik::Clock& clock, const Entry* end, Millis readyAt, std::span<std::uint8_t> buffer)
      : clock_(clock), end_(end), readyAt_(readyAt), buffer_(buffer) {}

  // A finished transfer keeps returning its final state. Otherwise it sleeps until the recorded
  // end or the timeout, whichever comes first, with a negative timeout counted as zero. A transfer
  // with no recorded end only sleeps out the timeout and stays Pending.
  TransferState wait(Millis timeout, const brennik::StopToken& stop) override {
    if (state_.phase != TransferState::Phase::Pending) return state_;
    const Millis deadline = clock_.now() + std::max(timeout, Millis{0});
    const Millis ready = end_ ? std::min(readyAt_, deadline) : deadline;
    const Millis now = clock_.now();
    // When sleepFor returns false, the state goes back still Pending, so a later wait can try
    // again.
    if (ready > now && !clock_.sleepFor(ready - now, stop)) return state_;
    if (end_ && clock_.now() >= readyAt_) {
      // The copy is capped by both the buffer and the recorded bytes, but transferred is capped
      // only by the buffer. For example, a recorded count of 16 with 4 data bytes, into a 64-byte
      // buffer, copies 4 bytes and reports 16.
      const std::size_t count = std::min(end_->count, buffer_.size());
      std::copy_n(end_->data.begin(), std::min(count, end_->data.size()), buffer_.begin());
      state_.phase = end_->status;
      state_.transferred = count;
    }
    return state_;
  }

 private:
  brennik::Clock& clock_;
  const Entry* end_;
  Millis readyAt_;
  std::span<std::uint8_t> buffer_;
  TransferState state_;
};

}  // namespace

std::vector<Entry> LoadTranscript(const std::string& path) {
  std::vector<Entry> entries;
  chiptools::ReadTranscript(path, brennik::transcript::Header, "Brennik",
                            [&](const std::string& line, const std::string& place, bool cutShort) {
                              std::string error;
                              auto entry = brennik::transcript::Parse(line, error);
                              if (!entry && cutShort) return false;  // the replay stops before half a last line
                              if (!entry) throw ReplayError(place + ": " + error);
                              entries.push_back(std::move(*entry));
                              return true;
                            });
  return entries;
}

ReplayPipes::ReplayPipes(std::vector<Entry> entries, brennik::Clock& clock, bool instant,
                         std::function<void(const std::string&)> report)
    : entries_(std::move(entries)), clock_(clock), instant_(instant), report_(std::move(report)) {}

void ReplayPipes::depart(const std::string& why) {
  if (report_) report_(why);
  throw brennik::ProgramEnd(brennik::exit_code::Fatal, why);
}

std::unique_ptr<brennik::Transfer> ReplayPipes::start(Pipe pipe, std::span<std::uint8_t> buffer) {
  // Entries are numbered as the transcript's lines after its header, from 1.
  const auto where = [](std::size_t index) { return "entry " + std::to_string(index + 1); };
  const std::string asked = std::string(brennik::transcript::PipeName(pipe)) + " of " +
                            std::to_string(buffer.size()) + " bytes" +
                            (brennik::isInPipe(pipe) ? "" : " (" + hexOf(buffer) + ")");
  // The host started a transfer after every recorded one was used up.
  if (next_ >= entries_.size()) {
    depart((entries_.empty() ? std::string("replay: the recording holds no transfer")
                              : "replay: the recording ends after " + where(entries_.size() - 1)) +
           "; the host went on with a transfer on " + asked);
  }
  const Entry& recorded = entries_[next_];
  // Out pipes must also match the bytes sent. In pipes are compared by length only, since their
  // recorded data is what the replay hands back.
  const bool same = recorded.op == Entry::Op::Start && recorded.pipe == pipe && recorded.length == buffer.size() &&
                    (brennik::isInPipe(pipe) || std::equal(buffer.begin(), buffer.end(), recorded.data.begin(),
                                                           recorded.data.end()));
  if (!same) {
    const std::string expected =
        recorded.op == Entry::Op::Start
            ? std::string(brennik::transcript::PipeName(recorded.pipe)) + " of " + std::to_string(recorded.length) +
                  " bytes" + (brennik::isInPipe(recorded.pipe) ? "" : " (" + hexOf(recorded.data) + ")")
            : "the end of the transfer before it";
    depart("replay: the host departed from the recording at " + where(next_) + ": recorded " + expected +
           ", the host started " + asked);
  }
  // The Start entry is consumed here; the entry after it must close the same transfer.
  const std::size_t startIndex = next_++;
  if (next_ >= entries_.size()) {
    depart("replay: the recording ends at " + where(startIndex) + ", in the middle of a transfer on " + asked);
  }
  const Entry& end = entries_[next_];
  // Any non-Start entry on the same pipe closes the transfer. Only a Done entry gives it an end;
  // any other leaves it pending for good.
  if (end.pipe != pipe || end.op == Entry::Op::Start) {
    depart("replay: the recording does not end the transfer of " + where(startIndex) + " before " + where(next_));
  }
  ++next_;
  // Recorded microseconds are truncated to milliseconds, so 2500 µs gives 2 ms; a negative
  // difference is clamped to zero below.
  const Millis delay = instant_ ? Millis{0} : Millis{(end.micros - recorded.micros) / 1000};
  return std::make_unique<ReplayTransfer>(clock_, end.op == Entry::Op::Done ? &end : nullptr,
                                          clock_.now() + std::max(delay, Millis{0}), buffer);
}

}  // namespace programmer_emu
