#pragma once
// `brennik-cli chips ...`: listing and changing the chip table. Needs no
// programmer; every change is saved as ChipTableEditor::save does.
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

namespace brennik::cli {

enum class ChipsAction { List, Add, Remove, Export, Import };

struct ChipsCommand {
  ChipsAction action = ChipsAction::List;
  std::vector<std::string> values;  // list: [TEXT]; add: the six fields; remove: CODE; export/import: FILE
  bool replace = false;             // import --replace
  bool json = false;                // list --json: one JSON document (ChipRecordsJson)
};

struct ChipsUsageError {
  std::string message;
};

// The words after "chips".
std::variant<ChipsCommand, ChipsUsageError> ParseChipsCommand(const std::vector<std::string>& words);

// Runs it on the table at `tablePath`; returns the exit code. Listings go to
// `out`, what was refused and why to `err`.
int RunChipsCommand(const ChipsCommand& command, const std::string& tablePath, std::FILE* out, std::FILE* err);

}  // namespace brennik::cli
