#pragma once
// Where the operations report: log lines (UTF-8) and progress of data phases.
#include <cstdint>
#include <string_view>

namespace brennik {

class OperationLog {
 public:
  virtual ~OperationLog() = default;
  // Appends one line; an empty text gives an empty line.
  virtual void append(std::string_view line) = 0;
  // Progress of the data phase now running, e.g. step "Чтение", done 4096 of 65536.
  // Called once per data block; the default ignores it.
  virtual void progress(std::string_view step, std::uint64_t done, std::uint64_t total) {
    (void)step; (void)done; (void)total;
  }
};

}  // namespace brennik
