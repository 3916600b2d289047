#pragma once
// A transcript of a run's exchange with its device: one line per entry,
// written with one system call each, so that whatever ends the run keeps
// every line before it. The file is always new: never one that existed.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace chiptools {

class TranscriptFile {
 public:
  // Throws std::runtime_error naming the file when it exists or cannot be made.
  explicit TranscriptFile(const std::string& path);
  ~TranscriptFile();
  TranscriptFile(const TranscriptFile&) = delete;
  TranscriptFile& operator=(const TranscriptFile&) = delete;

  // Microseconds since the file was made, on the monotonic clock.
  std::int64_t micros() const;
  // Appends `line` and a line end. A line that cannot be written is dropped
  // (the run goes on; the transcript says so by its gap). Thread-safe.
  void writeLine(std::string_view line);
  bool failed() const { return failed_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  bool failed_ = false;
};

}  // namespace chiptools
