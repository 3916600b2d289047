#pragma once
// Standard output or error as brennik-cli writes it: whole texts through
// write(2), a full non-blocking pipe waited out, an interrupted call retried.
// A text that cannot be written (a closed pipe, a full disk) marks the stream
// failed and calls the failure callback once: the run then stops and ends
// with exit code 1 once the programmer is left in order.
#include <cstdio>
#include <functional>
#include <string_view>

namespace brennik::cli {

class ConsoleOutput {
 public:
  explicit ConsoleOutput(int fd) : fd_(fd) {}
  // Through a stdio stream of our own (one programmer's prefixed lines under
  // --all): written and flushed per text, failure as the stream reports it.
  explicit ConsoleOutput(std::FILE* file) : fd_(-1), file_(file) {}
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;

  // False when the text was not written whole; after a failure nothing more is tried.
  bool write(std::string_view text);
  bool failed() const { return failed_; }
  int fd() const { return fd_; }
  void onFailure(std::function<void()> callback) { onFailure_ = std::move(callback); }

 private:
  int fd_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::function<void()> onFailure_;
};

}  // namespace brennik::cli
