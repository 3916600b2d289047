/*
 * Shows the last operation's report as read-only, unwrapped monospace text in a dialog opened
 * without blocking the window; showReport refills the text each time and brings the dialog
 * forward, so one dialog serves every report.
 */
#include "brennik/gui/report_dialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "brennik/gui/report_text.h"
#include "brennik/gui/window_texts.h"

namespace brennik::gui {

ReportDialog::ReportDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ReportDialog");
  setWindowTitle(qtext(text::ReportCaption));
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("ReportText");
  text_->setReadOnly(true);
  // No wrapping keeps each report line whole, so the long hex checksums stay on one line.
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFont(QStringLiteral("monospace")));
  layout->addWidget(text_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(qtext(text::ReportClose));
  // Close rejects, which only hides the dialog; it stays for the next showReport.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(640, 360);
}

void ReportDialog::showReport(const OperationReport& report) {
  text_->setPlainText(ReportText(report));
  // show() then raise(): a dialog already open behind the window comes forward with the new text.
  QDialog::show();
  raise();
}

}  // namespace brennik::gui
