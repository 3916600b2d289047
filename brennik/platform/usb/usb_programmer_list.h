#pragma once
// The programmers attached, as the front ends show them (brennik-cli --list,
// the window's choice at start) and name them (--device, --all).
#include <string>
#include <vector>

#include "brennik/core/program_end.h"

namespace brennik {

struct ProgrammerInfo {
  std::string name;  // bus and port chain, "1-1.4"
  std::string manufacturer;
  std::string product;
  std::string serial;         // "" when it has none
  bool accessDenied = false;  // present, but this user may not open it
  std::string where;          // "шина 1, адрес 5", for the permission hint
};

// In the order the search meets them; empty when there are none (or libusb
// cannot start).
std::vector<ProgrammerInfo> listProgrammers();

// No programmer answers to the name the user gave (exit code: bad
// arguments). names() are those present, to show the user.
class UnknownProgrammer : public ProgramEnd {
 public:
  UnknownProgrammer(int exitCode, const std::string& wanted, std::vector<std::string> names)
      : ProgramEnd(exitCode, "no programmer named \"" + wanted + "\""), names_(std::move(names)) {}
  const std::vector<std::string>& names() const { return names_; }

 private:
  std::vector<std::string> names_;
};

}  // namespace brennik
