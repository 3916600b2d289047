#pragma once
// Entering one chip record: Code, Name, a size chosen from the size texts,
// and the three numbers. OK checks the fields, then hands the record to
// `submit`, which checks it against the table as `brennik-cli chips add`
// does and saves it; a refusal is shown in the dialog, which stays open.
// While another program holds the table, the dialog says so and tries again
// (TableChangeAttempts), the window painted and Cancel at hand.
#include <chrono>
#include <functional>
#include <optional>

#include <QDialog>

#include "brennik/gui/table_change_attempts.h"
#include "brennik/platform/chip_table/chip_record.h"
#include "brennik/platform/chip_table/table_lock.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brennik::gui {

class ChipRecordDialog final : public QDialog {
  Q_OBJECT

 public:
  // One try to save the record (see changeChipTable).
  using Submit = std::function<TableChangeOutcome(const chip_table::ChipRecord&)>;

  ChipRecordDialog(const chip_table::ChipRecord& initial, Submit submit, QWidget* parent = nullptr);

  chip_table::ChipRecord record() const;
  // How long a save waits for another program's change of the table.
  void setLockWait(std::chrono::milliseconds wait) { attempts_->setWait(wait); }

  void accept() override;
  void reject() override;

 private:
  Submit submit_;
  TableChangeAttempts* attempts_ = nullptr;
  QPushButton* ok_ = nullptr;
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
