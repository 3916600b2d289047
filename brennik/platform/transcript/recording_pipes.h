#pragma once
// Pipes that pass every transfer to the real ones and write it to a
// transcript: the start (with the bytes sent on an out pipe), the end (with
// the bytes received on an in pipe) or the cancel of a transfer given up.
#include <memory>

#include "brennik/core/pipes.h"
#include "common/transcript_file.h"

namespace brennik::transcript {

class RecordingPipes final : public Pipes {
 public:
  // Both must outlive this object. Writes the header line.
  RecordingPipes(Pipes& inner, chiptools::TranscriptFile& file);
  std::unique_ptr<Transfer> start(Pipe pipe, std::span<std::uint8_t> buffer) override;
  OpenWriteRecord* openWriteRecord() override { return inner_.openWriteRecord(); }

 private:
  Pipes& inner_;
  chiptools::TranscriptFile& file_;
};

}  // namespace brennik::transcript
