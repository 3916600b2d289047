#include "common/transcript_reader.h"

#include <fstream>

namespace chiptools {

void ReadTranscript(const std::string& path, std::string_view header, std::string_view kind,
                    const std::function<bool(const std::string& line, const std::string& place, bool cutShort)>& entry) {
  std::ifstream in(path);
  if (!in) throw TranscriptError("cannot open transcript " + path);
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (number == 1) {
      if (line != header) throw TranscriptError(path + " is not a " + std::string(kind) + " transcript");
      continue;
    }
    if (line.empty()) continue;
    // getline stops at the end of the file without a line end only on a
    // line that was never finished.
    if (!entry(line, path + ":" + std::to_string(number), in.eof())) return;
  }
  if (number == 0) throw TranscriptError(path + " is empty");
}

}  // namespace chiptools
