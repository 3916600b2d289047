/*
 * Turns transcript entries into one-line JSON objects and back. Format writes the fields in a
 * fixed order: t, pipe, op, then len for a start, status and count for a done, and data as hex
 * when there are bytes. Parse reads a flat object through the json_line helpers and checks that
 * every field its op needs is present and known. Both use PipeName, so the pipe names written and
 * the ones accepted are the same strings.
 */
#include "brennik/platform/transcript/transcript_entry.h"

#include <limits>

#include "common/json_line.h"

namespace brennik::transcript {
namespace {

const char* opName(Entry::Op op) {
  switch (op) {
    case Entry::Op::Start: return "start";
    case Entry::Op::Done: return "done";
    case Entry::Op::Cancel: return "cancel";
  }
  return "?";
}

const char* statusName(TransferState::Phase phase) {
  switch (phase) {
    // Parse accepts only completed or failed in a done line, so this name is not read back.
    case TransferState::Phase::Pending: return "pending";
    case TransferState::Phase::Completed: return "completed";
    case TransferState::Phase::Failed: return "failed";
  }
  return "?";
}

}  // namespace

const char* PipeName(Pipe pipe) {
  switch (pipe) {
    case Pipe::Answer: return "answer";
    case Pipe::Command: return "command";
    case Pipe::DataIn: return "data_in";
    case Pipe::DataOut: return "data_out";
  }
  return "?";
}

// Nothing is JSON-escaped; every text written comes from the fixed name tables or is hex. For
// example, a start on data_out at 1500 with bytes 01 02 gives
// {"t":1500,"pipe":"data_out","op":"start","len":2,"data":"0102"}.
std::string Format(const Entry& entry) {
  std::string line = "{\"t\":" + std::to_string(entry.micros) + ",\"pipe\":\"" + PipeName(entry.pipe) +
                     "\",\"op\":\"" + opName(entry.op) + "\"";
  if (entry.op == Entry::Op::Start) line += ",\"len\":" + std::to_string(entry.length);
  if (entry.op == Entry::Op::Done) {
    line += ",\"status\":\"" + std::string(statusName(entry.status)) + "\",\"count\":" + std::to_string(entry.count);
  }
  // Data is written only when non-empty, so an entry with an empty vector gives the same line as
  // one without bytes.
  if (!entry.data.empty()) line += ",\"data\":\"" + chiptools::json::Hex(entry.data) + "\"";
  return line + "}";
}

std::optional<Entry> Parse(std::string_view line, std::string& error) {
  const auto fields = chiptools::json::ParseFlatObject(line, error);
  if (!fields) return std::nullopt;
  // Gives null for an absent field, so each check below treats missing and unrecognised values
  // alike.
  const auto field = [&](const char* name) -> const std::string* {
    const auto found = fields->find(name);
    return found == fields->end() ? nullptr : &found->second;
  };
  Entry entry;
  const auto* t = field("t");
  const auto micros = t ? chiptools::json::Number(*t) : std::nullopt;
  // The comma expression sets error and returns nullopt in one statement; every failure below does
  // the same.
  if (!micros) return error = "no time \"t\"", std::nullopt;
  // Replays difference the times of entries.
  if (*micros > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return error = "time \"t\" out of range", std::nullopt;
  // After the range check the value fits int64, so the cast keeps it exactly.
  entry.micros = static_cast<std::int64_t>(*micros);

  const auto* pipe = field("pipe");
  bool pipeKnown = false;
  // Compares against PipeName for each pipe, so only names Format writes are accepted; a missing
  // field leaves pipeKnown false.
  for (const Pipe p : {Pipe::Answer, Pipe::Command, Pipe::DataIn, Pipe::DataOut}) {
    if (pipe && *pipe == PipeName(p)) entry.pipe = p, pipeKnown = true;
  }
  if (!pipeKnown) return error = "no known \"pipe\"", std::nullopt;

  const auto* op = field("op");
  if (op && *op == "start") entry.op = Entry::Op::Start;
  else if (op && *op == "done") entry.op = Entry::Op::Done;
  else if (op && *op == "cancel") entry.op = Entry::Op::Cancel;
  else return error = "no known \"op\"", std::nullopt;

  // len is required only for a start and status and count only for a done, so a cancel needs
  // neither; other fields are not looked at.
  if (entry.op == Entry::Op::Start) {
    const auto* len = field("len");
    const auto length = len ? chiptools::json::Number(*len) : std::nullopt;
    if (!length) return error = "a start without \"len\"", std::nullopt;
    entry.length = static_cast<std::size_t>(*length);
  }
  if (entry.op == Entry::Op::Done) {
    const auto* status = field("status");
    if (status && *status == "completed") entry.status = TransferState::Phase::Completed;
    else if (status && *status == "failed") entry.status = TransferState::Phase::Failed;
    else return error = "a done without a known \"status\"", std::nullopt;
    const auto* countText = field("count");
    const auto count = countText ? chiptools::json::Number(*countText) : std::nullopt;
    if (!count) return error = "a done without \"count\"", std::nullopt;
    entry.count = static_cast<std::size_t>(*count);
  }
  // data is optional for every op, but when present it must decode as hex, or the whole line is
  // refused.
  if (const auto* data = field("data")) {
    auto bytes = chiptools::json::Unhex(*data);
    if (!bytes) return error = "\"data\" is not hex bytes", std::nullopt;
    entry.data = std::move(*bytes);
  }
  return entry;
}

}  // namespace brennik::transcript
