#pragma once
// Standard output kept in memory until a command is done, so that a signal
// meanwhile gives one whole JSON document, never a half or two.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "brennik/core/localized.h"

namespace brennik::cli {

class HeldOutput {
 public:
  HeldOutput() : file_(::open_memstream(&text_, &size_)) {
    if (file_ == nullptr) throw std::runtime_error(localized("не хватает памяти"));
  }
  ~HeldOutput() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(text_);  // NOLINT: open_memstream's buffer is malloc'd
  }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;
  std::FILE* file() const { return file_; }
  std::string text() {
    std::fflush(file_);
    return {text_, size_};
  }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

}  // namespace brennik::cli
