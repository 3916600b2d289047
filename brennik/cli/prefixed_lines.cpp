/*
 * Turns each programmer's stdio output into whole lines on one shared stream. A cookie stream
 * hands every write to passOn, which collects text until a line end and then gives the prefixed
 * line to SharedLines. SharedLines writes and flushes one line at a time under its lock. The
 * destructor passes on any unfinished last line.
 */
#include "brennik/cli/prefixed_lines.h"

#include <stdexcept>

namespace brennik::cli {

void SharedLines::write(std::string_view line) {
  const std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), target_);
  std::fflush(target_);
}

PrefixedStream::PrefixedStream(SharedLines& shared, std::string name)
    : shared_(shared), prefix_("[" + std::move(name) + "] ") {
  cookie_io_functions_t functions{};
  functions.write = &PrefixedStream::onWrite;
  file_ = ::fopencookie(this, "w", functions);
  if (file_ == nullptr) throw std::runtime_error("cannot make an output stream");
  // Every write reaches us at once, so a line waits only for its own end.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

PrefixedStream::~PrefixedStream() {
  // The stream is closed before partial_ is read, so nothing can be added to it afterwards.
  std::fclose(file_);
  if (!partial_.empty()) shared_.write(prefix_ + partial_ + "\n");
}

ssize_t PrefixedStream::onWrite(void* cookie, const char* data, std::size_t size) {
  static_cast<PrefixedStream*>(cookie)->passOn(std::string_view(data, size));
  return static_cast<ssize_t>(size);
}

void PrefixedStream::passOn(std::string_view text) {
  for (;;) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      partial_.append(text);
      return;
    }
    partial_.append(text.substr(0, end));
    shared_.write(prefix_ + partial_ + "\n");
    partial_.clear();
    text.remove_prefix(end + 1);
  }
}

}  // namespace brennik::cli
