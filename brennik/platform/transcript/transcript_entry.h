#pragma once
// One line of a Brennik transcript: a transfer started on a pipe (with the
// bytes sent, for an out pipe), finished (with the bytes received, for an in
// pipe), or given up while pending. One JSON object per line, times in
// microseconds from the start of the run.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brennik/core/pipes.h"

namespace brennik::transcript {

struct Entry {
  enum class Op { Start, Done, Cancel };
  std::int64_t micros = 0;
  Pipe pipe = Pipe::Command;
  Op op = Op::Start;
  std::size_t length = 0;                                   // Start: bytes asked for
  TransferState::Phase status = TransferState::Phase::Pending;  // Done
  std::size_t count = 0;                                    // Done: bytes moved
  std::vector<std::uint8_t> data;                           // out pipes at Start, in pipes at Done
};

// The first line of every transcript names what it records.
inline constexpr std::string_view Header = R"({"transcript":"brennik","version":1})";

std::string Format(const Entry& entry);
// Nullopt, with `error` saying why, for a line that is not an entry.
std::optional<Entry> Parse(std::string_view line, std::string& error);

const char* PipeName(Pipe pipe);

}  // namespace brennik::transcript
