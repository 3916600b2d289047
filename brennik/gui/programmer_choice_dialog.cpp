/*
 * Builds the start-up choice among several attached programmers: choiceLine turns each item into
 * one readable line, and askForProgrammer lists those lines in a non-editable modal picker and
 * maps the picked line back to an index into the same vector.
 */
#include "brennik/gui/programmer_choice_dialog.h"

#include <QInputDialog>
#include <QStringList>

#include "brennik/gui/window_texts.h"

namespace brennik::gui {
namespace {
constexpr Text ChoiceCaption = Text("Выбор программатора");
constexpr Text ChoiceLabel = Text("Подключено несколько программаторов. Выберите, с каким работать:");
}  // namespace

std::string choiceLine(const ProgrammerChoiceItem& item) {
  // Without a serial the line is only name and manufacturer, so no empty serial-number clause
  // appears.
  if (item.serial.empty()) return item.name + " — " + item.manufacturer;
  return fill(localized("%1 — %2, серийный номер %3"), {item.name, item.manufacturer, item.serial});
}

std::optional<std::size_t> askForProgrammer(const std::vector<ProgrammerChoiceItem>& items) {
  QStringList lines;
  for (const ProgrammerChoiceItem& item : items) lines << QString::fromStdString(choiceLine(item));
  bool ok = false;
  const QString chosen = QInputDialog::getItem(nullptr, qtext(ChoiceCaption), qtext(ChoiceLabel),
                                               lines, 0, false, &ok);
  if (!ok) return std::nullopt;
  // The index is found by matching the chosen text, so items whose lines are identical resolve to
  // the first of them.
  const auto index = lines.indexOf(chosen);
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

}  // namespace brennik::gui
