#pragma once
// The details of the last operation: its chip, the checksums of what was
// read, written or compared, and where and how a comparison found the chip
// different from the file. Plain text the user can select and copy.
#include <QDialog>

#include "brennik/core/operation_report.h"
#include "brennik/gui/report_text.h"

class QPlainTextEdit;

namespace brennik::gui {

class ReportDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit ReportDialog(QWidget* parent = nullptr);
  void showReport(const OperationReport& report);

 private:
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace brennik::gui
