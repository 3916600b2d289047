#include "brennik/cli/chips_command.h"

#include <string_view>

#include "common/closest_name.h"

namespace brennik::cli {

std::variant<ChipsCommand, ChipsUsageError> ParseChipsCommand(const std::vector<std::string>& words) {
  if (words.empty()) return ChipsUsageError{"chips needs list, add, remove, export or import"};
  ChipsCommand command;
  const std::string& action = words[0];
  std::vector<std::string> values(words.begin() + 1, words.end());
  if (action == "import" && !values.empty() && values.back() == "--replace") {
    command.replace = true;
    values.pop_back();
  }
  struct Shape {
    const char* name;
    ChipsAction action;
    std::size_t least;
    std::size_t most;
    const char* usage;
  };
  static constexpr Shape shapes[] = {
      {"list", ChipsAction::List, 0, 1, "chips list takes at most one search text"},
      {"add", ChipsAction::Add, 6, 6, "chips add needs CODE NAME SIZE TERASE TWRITE TYPE"},
      {"remove", ChipsAction::Remove, 1, 1, "chips remove needs one CODE"},
      {"export", ChipsAction::Export, 1, 1, "chips export needs one FILE.csv"},
      {"import", ChipsAction::Import, 1, 1, "chips import needs one FILE.csv, then --replace if wanted"},
  };
  for (const Shape& shape : shapes) {
    if (action != shape.name) continue;
    if (values.size() < shape.least || values.size() > shape.most) return ChipsUsageError{shape.usage};
    command.action = shape.action;
    command.values = std::move(values);
    return command;
  }
  constexpr std::string_view names[] = {"list", "add", "remove", "export", "import"};
  const auto near = chiptools::ClosestName(action, names);
  return ChipsUsageError{"unknown chips command " + action + (near ? ": did you mean chips " + *near + "?" : "")};
}

}  // namespace brennik::cli
