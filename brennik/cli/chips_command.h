#pragma once
// `brennik-cli chips ...`: listing and changing the chip table. Needs no
// programmer; every change is saved as ChipTableEditor::save does.
#include <cstdio>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "brennik/platform/chip_table/table_target.h"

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

// Runs it on the table `table` stands for (a change of the installed sample
// goes to the user's own table, and `err` says so); returns the exit code.
// A change waits for another one in progress (a few seconds at most, then
// it is refused with exit code 1). Listings go to `out`, what was refused
// and why to `err`. `saving`, when given, is held while a file is put in
// place (the table, an export), so that whoever ends the run on a signal can
// wait for that step and end it between steps.
int RunChipsCommand(const ChipsCommand& command, const chip_table::TableTarget& table, std::FILE* out, std::FILE* err,
                    std::mutex* saving = nullptr);

}  // namespace brennik::cli
