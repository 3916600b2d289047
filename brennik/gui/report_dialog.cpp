#include "brennik/gui/report_dialog.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brennik::gui {
namespace {
QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

QString ReportText(const OperationReport& report) {
  QStringList lines;
  if (report.chip) {
    lines << QString::fromUtf8("Чип: ") + fromUtf8(report.chip->name) + " (" + fromUtf8(report.chip->code) + "), " +
                 QString::number(report.chip->size) + QString::fromUtf8(" байт");
  }
  for (const std::string& line : ReportLines(report)) lines << fromUtf8(line);
  return lines.join('\n');
}

ReportDialog::ReportDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ReportDialog");
  setWindowTitle(QString::fromUtf8("Отчёт об операции"));
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("ReportText");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFont(QStringLiteral("monospace")));
  layout->addWidget(text_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QString::fromUtf8("Закрыть"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(640, 360);
}

void ReportDialog::showReport(const OperationReport& report) {
  text_->setPlainText(ReportText(report));
  QDialog::show();
  raise();
}

}  // namespace brennik::gui
