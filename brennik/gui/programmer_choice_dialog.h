#pragma once
// The choice at start when several programmers are attached.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brennik::gui {

struct ProgrammerChoiceItem {
  std::string name;  // bus-port, or emu-N
  std::string manufacturer;
  std::string serial;  // "" when it has none
};

// Returns the index of the programmer chosen; nullopt when the user declines.
using ProgrammerChooser = std::function<std::optional<std::size_t>(const std::vector<ProgrammerChoiceItem>&)>;

// One line per programmer: name, manufacturer and serial.
std::string choiceLine(const ProgrammerChoiceItem& item);

// A modal list to pick from, the first programmer preselected.
std::optional<std::size_t> askForProgrammer(const std::vector<ProgrammerChoiceItem>& items);

}  // namespace brennik::gui
