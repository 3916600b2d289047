#pragma once
// Output of several programmers running at once: each writes through its own
// stdio stream, whose lines reach the shared stream whole, each prefixed
// with "[NAME] ". Lines of one programmer keep their order; lines of
// different programmers never mix within a line.
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace brennik::cli {

// The stream all programmers' lines go to; one line at a time.
class SharedLines {
 public:
  explicit SharedLines(std::FILE* target) : target_(target) {}
  void write(std::string_view line);

 private:
  std::mutex mutex_;
  std::FILE* target_;
};

class PrefixedStream {
 public:
  PrefixedStream(SharedLines& shared, std::string name);
  ~PrefixedStream();  // a last line without its line end is passed on with one
  PrefixedStream(const PrefixedStream&) = delete;
  PrefixedStream& operator=(const PrefixedStream&) = delete;

  // A stream for the ConsoleLog and ConsoleInteraction of one programmer;
  // used by one thread at a time.
  std::FILE* file() const { return file_; }

 private:
  static ssize_t onWrite(void* cookie, const char* data, std::size_t size);
  void passOn(std::string_view text);

  SharedLines& shared_;
  std::string prefix_;
  std::string partial_;
  std::FILE* file_ = nullptr;
};

}  // namespace brennik::cli
