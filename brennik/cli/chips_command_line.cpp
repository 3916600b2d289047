/*
 * Turns the words after "chips" into a ChipsCommand or a usage message. The first word picks an
 * action from a table of shapes, which also fixes how many values the action takes; the remaining
 * words become the command's values. For import, a trailing --replace is taken off before the
 * count is checked. An unknown action gets the nearest known action name as a suggestion when
 * ClosestName finds one.
 */
#include "brennik/cli/chips_command.h"

#include <string_view>

#include "brennik/core/localized.h"
#include "common/closest_name.h"

namespace brennik::cli {

std::variant<ChipsCommand, ChipsUsageError> ParseChipsCommand(const std::vector<std::string>& words) {
  if (words.empty()) return ChipsUsageError{localized("chips: нужна команда list, add, remove, export или import")};
  ChipsCommand command;
  const std::string& action = words[0];
  std::vector<std::string> values(words.begin() + 1, words.end());
  // Only a last word of --replace counts, so "import --replace a.csv" keeps two values and is
  // refused by the count of one.
  if (action == "import" && !values.empty() && values.back() == "--replace") {
    command.replace = true;
    values.pop_back();
  }
  struct Shape {
    const char* name;
    ChipsAction action;
    std::size_t least;
    std::size_t most;
    Text usage;
  };
  static constexpr Shape shapes[] = {
      {"list", ChipsAction::List, 0, 1, Text("chips list принимает не больше одного текста для поиска")},
      {"add", ChipsAction::Add, 6, 6, Text("chips add: нужны CODE NAME SIZE TERASE TWRITE TYPE")},
      {"remove", ChipsAction::Remove, 1, 1, Text("chips remove: нужен один CODE")},
      {"export", ChipsAction::Export, 1, 1, Text("chips export: нужен один ФАЙЛ.csv")},
      {"import", ChipsAction::Import, 1, 1, Text("chips import: нужен один ФАЙЛ.csv, затем по желанию --replace")},
  };
  for (const Shape& shape : shapes) {
    if (action != shape.name) continue;
    // Both bounds are inclusive: list takes zero or one search text, add exactly six fields.
    if (values.size() < shape.least || values.size() > shape.most) return ChipsUsageError{shape.usage.str()};
    command.action = shape.action;
    command.values = std::move(values);
    return command;
  }
  // Suggestions draw only on these names, so a new shape needs its name added here as well.
  constexpr std::string_view names[] = {"list", "add", "remove", "export", "import"};
  const auto near = chiptools::ClosestName(action, names);
  return ChipsUsageError{near ? fill(localized("неизвестная команда chips %1: может быть, chips %2?"), {action, *near})
                              : fill(localized("неизвестная команда chips %1"), {action})};
}

}  // namespace brennik::cli
