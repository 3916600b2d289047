#include "brennik/gui/programmer_choice_dialog.h"

#include <QInputDialog>
#include <QStringList>

namespace brennik::gui {
namespace {
constexpr const char* ChoiceCaption = "Выбор программатора";
constexpr const char* ChoiceLabel = "Подключено несколько программаторов. Выберите, с каким работать:";
constexpr const char* SerialWord = "серийный номер";
}  // namespace

std::string choiceLine(const ProgrammerChoiceItem& item) {
  std::string line = item.name + " — " + item.manufacturer;
  if (!item.serial.empty()) line += ", " + std::string(SerialWord) + " " + item.serial;
  return line;
}

std::optional<std::size_t> askForProgrammer(const std::vector<ProgrammerChoiceItem>& items) {
  QStringList lines;
  for (const ProgrammerChoiceItem& item : items) lines << QString::fromStdString(choiceLine(item));
  bool ok = false;
  const QString chosen = QInputDialog::getItem(nullptr, QString::fromUtf8(ChoiceCaption), QString::fromUtf8(ChoiceLabel),
                                               lines, 0, false, &ok);
  if (!ok) return std::nullopt;
  const auto index = lines.indexOf(chosen);
  if (index < 0) return std::nullopt;
  return static_cast<std::size_t>(index);
}

}  // namespace brennik::gui
