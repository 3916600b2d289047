#include "brennik/gui/chip_choice_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace brennik::gui {
namespace {
constexpr const char* Caption = "Выбор чипа";
constexpr const char* Prompt = "Чип не определен. Выберите запись таблицы чипов для этой операции:";

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

std::optional<std::string> ChooseChipRecord(QWidget* parent, const std::vector<ChipChoice>& records) {
  QDialog dialog(parent);
  dialog.setObjectName("ChipChoiceDialog");
  dialog.setWindowTitle(QString::fromUtf8(Caption));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QString::fromUtf8(Prompt), &dialog));
  auto* list = new QListWidget(&dialog);
  list->setObjectName("ChipList");
  for (const ChipChoice& record : records) {
    list->addItem(fromUtf8(record.code) + "   " + fromUtf8(record.name) + "   " + fromUtf8(record.size));
  }
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("Отмена"));
  buttons->button(QDialogButtonBox::Ok)->setEnabled(false);
  layout->addWidget(buttons);
  QObject::connect(list, &QListWidget::currentRowChanged, &dialog,
                   [buttons](int row) { buttons->button(QDialogButtonBox::Ok)->setEnabled(row >= 0); });
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  dialog.resize(420, 360);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const int row = list->currentRow();
  if (row < 0 || static_cast<std::size_t>(row) >= records.size()) return std::nullopt;
  return records[static_cast<std::size_t>(row)].code;
}

}  // namespace brennik::gui
