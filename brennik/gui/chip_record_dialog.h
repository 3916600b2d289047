#pragma once
// Entering one chip record: Code, Name, a size chosen from the size texts,
// and the three numbers. OK hands the record to `submit`, which checks it
// as `brennik-cli chips add` does and saves it; a refusal is shown in the
// dialog, which stays open.
#include <functional>
#include <optional>

#include <QDialog>

#include "brennik/platform/chip_table/chip_record.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace brennik::gui {

class ChipRecordDialog final : public QDialog {
  Q_OBJECT

 public:
  // Returns the reason when the record is refused, nullopt when it was taken.
  using Submit = std::function<std::optional<QString>(const chip_table::ChipRecord&)>;

  ChipRecordDialog(const chip_table::ChipRecord& initial, Submit submit, QWidget* parent = nullptr);

  chip_table::ChipRecord record() const;

  void accept() override;

 private:
  Submit submit_;
  QLineEdit* code_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* size_ = nullptr;
  QLineEdit* tErase_ = nullptr;
  QLineEdit* tWrite_ = nullptr;
  QLineEdit* type_ = nullptr;
  QLabel* problem_ = nullptr;
};

// Why the table refused a record, in the window's words.
QString ChipRecordProblemText(const chip_table::ChipRecordError& error);

}  // namespace brennik::gui
