#pragma once
// Reads back a transcript that TranscriptFile wrote: the header line that
// names whose it is, then one entry per line. Each tool parses its own
// entries; the file's framing is read here once.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace chiptools {

// A transcript that cannot be replayed; the text names the file and, for an
// entry, its line ("FILE:N: why").
class TranscriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Hands every line after `header` that is not empty to `entry`, with its
// place ("FILE:N") and whether it is a last line without its line end (a run
// cut short may leave half a line). `entry` returns false to end the reading.
// Throws TranscriptError when the file cannot be opened, is empty, or does
// not begin with `header` ("FILE is not a KIND transcript").
void ReadTranscript(const std::string& path, std::string_view header, std::string_view kind,
                    const std::function<bool(const std::string& line, const std::string& place, bool cutShort)>& entry);

}  // namespace chiptools
