#include "brennik/gui/chip_record_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace brennik::gui {
namespace {
QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }
}  // namespace

ChipRecordDialog::ChipRecordDialog(const chip_table::ChipRecord& initial, Submit submit, QWidget* parent)
    : QDialog(parent), submit_(std::move(submit)) {
  setObjectName("ChipRecordDialog");
  setWindowTitle(QString::fromUtf8("Чип в таблице"));
  const auto line = [this](const char* name, const std::string& value) {
    auto* edit = new QLineEdit(fromUtf8(value), this);
    edit->setObjectName(name);
    return edit;
  };
  code_ = line("ChipCode", initial.code);
  code_->setMaxLength(4);
  name_ = line("ChipName", initial.name);
  size_ = new QComboBox(this);
  size_->setObjectName("ChipSize");
  for (const auto text : chip_table::chipSizeTexts()) size_->addItem(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
  // A record's own size text stays choosable even when the list lacks it,
  // so an edit shows what is there; the check then says why it is refused.
  if (!initial.size.empty() && size_->findText(fromUtf8(initial.size)) < 0) size_->addItem(fromUtf8(initial.size));
  if (!initial.size.empty()) size_->setCurrentText(fromUtf8(initial.size));
  tErase_ = line("ChipTErase", initial.tErase);
  tWrite_ = line("ChipTWrite", initial.tWrite);
  type_ = line("ChipType", initial.type);
  problem_ = new QLabel(this);
  problem_->setObjectName("ChipRecordProblem");
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #b00000"));

  auto* form = new QFormLayout;
  form->addRow(QString::fromUtf8("Код (Code):"), code_);
  form->addRow(QString::fromUtf8("Название (Name):"), name_);
  form->addRow(QString::fromUtf8("Объем (Size):"), size_);
  form->addRow(QString::fromUtf8("Стирание (tErase):"), tErase_);
  form->addRow(QString::fromUtf8("Запись (tWrite):"), tWrite_);
  form->addRow(QString::fromUtf8("Тип (Type):"), type_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("ChipRecordButtons");
  connect(buttons, &QDialogButtonBox::accepted, this, &ChipRecordDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ChipRecordDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
}

chip_table::ChipRecord ChipRecordDialog::record() const {
  return {utf8(code_->text().trimmed()), utf8(name_->text().trimmed()), utf8(size_->currentText()),
          utf8(tErase_->text().trimmed()), utf8(tWrite_->text().trimmed()), utf8(type_->text().trimmed())};
}

void ChipRecordDialog::accept() {
  if (const auto refused = submit_(record())) {
    problem_->setText(*refused);
    return;
  }
  QDialog::accept();
}

}  // namespace brennik::gui
