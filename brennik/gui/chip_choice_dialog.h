#pragma once
// The offer after "Чип не определен!": the chip table's records in a list,
// one to use for this operation in place of the identification's result.
#include <optional>
#include <string>
#include <vector>

#include "brennik/core/interaction.h"

class QWidget;

namespace brennik::gui {

// Shows the records modally; the chosen record's Code, nullopt on Cancel.
std::optional<std::string> ChooseChipRecord(QWidget* parent, const std::vector<ChipChoice>& records);

}  // namespace brennik::gui
