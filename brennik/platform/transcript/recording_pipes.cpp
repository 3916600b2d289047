/*
 * Records every transfer made on the inner pipes to the transcript. start writes a start line
 * before the real transfer begins, then wraps that transfer in a RecordingTransfer that owns it.
 * The wrapper writes one closing line: done the first time a wait sees the transfer leave Pending,
 * or cancel if it is destroyed before that. Both classes write through the same TranscriptFile,
 * whose micros() stamps each line, and the finished_ flag keeps each transfer to a single closing
 * line.
 */
#include "brennik/platform/transcript/recording_pipes.h"

#include "brennik/platform/transcript/transcript_entry.h"

namespace brennik::transcript {
namespace {

class RecordingTransfer final : public Transfer {
 public:
  RecordingTransfer(std::unique_ptr<Transfer> inner, chiptools::TranscriptFile& file, Pipe pipe,
                    std::span<std::uint8_t> buffer)
      : inner_(std::move(inner)), file_(file), pipe_(pipe), buffer_(buffer) {}

  ~RecordingTransfer() override {
    inner_.reset();  // cancels a pending transfer first, so the entry follows it
    // A transfer never seen leaving Pending closes with a cancel line; one already recorded as
    // done writes nothing more.
    if (!finished_) {
      Entry entry;
      entry.micros = file_.micros();
      entry.pipe = pipe_;
      entry.op = Entry::Op::Cancel;
      file_.writeLine(Format(entry));
    }
  }
  RecordingTransfer(const RecordingTransfer&) = delete;
  RecordingTransfer& operator=(const RecordingTransfer&) = delete;

  // Passes the wait through and records only the first non-Pending result; later waits return the
  // state without writing, so polling after completion adds no lines.
  TransferState wait(Millis timeout, const StopToken& stop) override {
    const TransferState state = inner_->wait(timeout, stop);
    if (!finished_ && state.phase != TransferState::Phase::Pending) {
      finished_ = true;
      Entry entry;
      entry.micros = file_.micros();
      entry.pipe = pipe_;
      entry.op = Entry::Op::Done;
      entry.status = state.phase;
      entry.count = state.transferred;
      if (isInPipe(pipe_)) {
        // Only the bytes reported moved are kept, capped at the buffer's size: with a 64-byte
        // buffer and 10 transferred, 10 bytes are recorded.
        const auto moved = buffer_.first(std::min(state.transferred, buffer_.size()));
        entry.data.assign(moved.begin(), moved.end());
      }
      file_.writeLine(Format(entry));
    }
    return state;
  }

 private:
  std::unique_ptr<Transfer> inner_;
  chiptools::TranscriptFile& file_;
  Pipe pipe_;
  std::span<std::uint8_t> buffer_;
  bool finished_ = false;
};

}  // namespace

RecordingPipes::RecordingPipes(Pipes& inner, chiptools::TranscriptFile& file) : inner_(inner), file_(file) {
  file_.writeLine(Header);
}

std::unique_ptr<Transfer> RecordingPipes::start(Pipe pipe, std::span<std::uint8_t> buffer) {
  Entry entry;
  entry.micros = file_.micros();
  entry.pipe = pipe;
  entry.op = Entry::Op::Start;
  entry.length = buffer.size();
  // Out pipes record the bytes about to be sent; in pipes record only the length asked for, since
  // their bytes are known only at done.
  if (!isInPipe(pipe)) entry.data.assign(buffer.begin(), buffer.end());
  file_.writeLine(Format(entry));
  // The start line is already written here, so in the transcript it precedes any done or cancel
  // line for this transfer.
  return std::make_unique<RecordingTransfer>(inner_.start(pipe, buffer), file_, pipe, buffer);
}

}  // namespace brennik::transcript
