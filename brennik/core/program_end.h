#pragma once
// Thrown by the core where the run must end (fatal error, "Завершить", a
// failed block of the user's file). Only main() catches it, shows nothing
// more and exits with the code: no exit() below main.
#include <stdexcept>
#include <string>

namespace brennik {

class ProgramEnd : public std::runtime_error {
 public:
  ProgramEnd(int exitCode, const std::string& why) : std::runtime_error(why), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

}  // namespace brennik
