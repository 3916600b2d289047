#include "brennik/platform/transcript/transcript_entry.h"

#include <charconv>
#include <map>

namespace brennik::transcript {
namespace {

constexpr char HexDigits[] = "0123456789abcdef";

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
    case TransferState::Phase::Pending: return "pending";
    case TransferState::Phase::Completed: return "completed";
    case TransferState::Phase::Failed: return "failed";
  }
  return "?";
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const auto byte : bytes) {
    text += HexDigits[byte >> 4];
    text += HexDigits[byte & 0x0F];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> unhex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, value, 16);
    if (ec != std::errc{} || end != text.data() + 2 * i + 2) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return bytes;
}

// The flat objects this file writes: string values without escapes, and
// non-negative integers.
std::optional<std::map<std::string, std::string, std::less<>>> flatObject(std::string_view line, std::string& error) {
  std::map<std::string, std::string, std::less<>> fields;
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
  };
  const auto expect = [&](char c) {
    skipBlanks();
    if (at >= line.size() || line[at] != c) return false;
    ++at;
    return true;
  };
  const auto string = [&]() -> std::optional<std::string> {
    if (!expect('"')) return std::nullopt;
    const auto close = line.find('"', at);
    if (close == std::string_view::npos) return std::nullopt;
    std::string text(line.substr(at, close - at));
    if (text.find('\\') != std::string::npos) return std::nullopt;
    at = close + 1;
    return text;
  };
  if (!expect('{')) return error = "not a JSON object", std::nullopt;
  skipBlanks();
  if (at < line.size() && line[at] == '}') return fields;
  for (;;) {
    const auto key = string();
    if (!key || !expect(':')) return error = "a field is not \"name\": value", std::nullopt;
    skipBlanks();
    if (at < line.size() && line[at] == '"') {
      const auto value = string();
      if (!value) return error = "bad text of " + *key, std::nullopt;
      fields[*key] = *value;
    } else {
      const auto begin = at;
      while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
      if (at == begin) return error = "bad value of " + *key, std::nullopt;
      fields[*key] = std::string(line.substr(begin, at - begin));
    }
    if (expect(',')) continue;
    if (expect('}')) break;
    return error = "fields not separated by commas", std::nullopt;
  }
  skipBlanks();
  if (at != line.size()) return error = "text after the object", std::nullopt;
  return fields;
}

std::optional<std::uint64_t> number(const std::string& text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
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

std::string Format(const Entry& entry) {
  std::string line = "{\"t\":" + std::to_string(entry.micros) + ",\"pipe\":\"" + PipeName(entry.pipe) +
                     "\",\"op\":\"" + opName(entry.op) + "\"";
  if (entry.op == Entry::Op::Start) line += ",\"len\":" + std::to_string(entry.length);
  if (entry.op == Entry::Op::Done) {
    line += ",\"status\":\"" + std::string(statusName(entry.status)) + "\",\"count\":" + std::to_string(entry.count);
  }
  if (!entry.data.empty()) line += ",\"data\":\"" + hex(entry.data) + "\"";
  return line + "}";
}

std::optional<Entry> Parse(std::string_view line, std::string& error) {
  const auto fields = flatObject(line, error);
  if (!fields) return std::nullopt;
  const auto field = [&](const char* name) -> const std::string* {
    const auto found = fields->find(name);
    return found == fields->end() ? nullptr : &found->second;
  };
  Entry entry;
  const auto* t = field("t");
  const auto micros = t ? number(*t) : std::nullopt;
  if (!micros) return error = "no time \"t\"", std::nullopt;
  entry.micros = static_cast<std::int64_t>(*micros);

  const auto* pipe = field("pipe");
  bool pipeKnown = false;
  for (const Pipe p : {Pipe::Answer, Pipe::Command, Pipe::DataIn, Pipe::DataOut}) {
    if (pipe && *pipe == PipeName(p)) entry.pipe = p, pipeKnown = true;
  }
  if (!pipeKnown) return error = "no known \"pipe\"", std::nullopt;

  const auto* op = field("op");
  if (op && *op == "start") entry.op = Entry::Op::Start;
  else if (op && *op == "done") entry.op = Entry::Op::Done;
  else if (op && *op == "cancel") entry.op = Entry::Op::Cancel;
  else return error = "no known \"op\"", std::nullopt;

  if (entry.op == Entry::Op::Start) {
    const auto* len = field("len");
    const auto length = len ? number(*len) : std::nullopt;
    if (!length) return error = "a start without \"len\"", std::nullopt;
    entry.length = static_cast<std::size_t>(*length);
  }
  if (entry.op == Entry::Op::Done) {
    const auto* status = field("status");
    if (status && *status == "completed") entry.status = TransferState::Phase::Completed;
    else if (status && *status == "failed") entry.status = TransferState::Phase::Failed;
    else return error = "a done without a known \"status\"", std::nullopt;
    const auto* countText = field("count");
    const auto count = countText ? number(*countText) : std::nullopt;
    if (!count) return error = "a done without \"count\"", std::nullopt;
    entry.count = static_cast<std::size_t>(*count);
  }
  if (const auto* data = field("data")) {
    auto bytes = unhex(*data);
    if (!bytes) return error = "\"data\" is not hex bytes", std::nullopt;
    entry.data = std::move(*bytes);
  }
  return entry;
}

}  // namespace brennik::transcript
