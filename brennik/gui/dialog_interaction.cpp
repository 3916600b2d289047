#include "brennik/gui/dialog_interaction.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "brennik/gui/chip_choice_dialog.h"
#include "brennik/gui/failure_dialog.h"
#include "brennik/gui/window_texts.h"

namespace brennik::gui {
namespace {
// The start-up box's button that looks for the programmer again.
constexpr const char* RetryStart = "Повторить";

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QMessageBox::StandardButton errorBox(QWidget* parent, const std::string& text,
                                     QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(text::ErrorCaption), fromUtf8(text), buttons, parent);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}
}  // namespace

DialogInteraction::DialogInteraction() = default;

DialogInteraction::~DialogInteraction() = default;

void DialogInteraction::setWindow(QWidget* window) {
  window_ = window;
  if (window_ && !failureDialog_) {
    // Made once with the window, hidden until a transfer fails.
    failureDialog_ = new FailureDialog(window_);
  }
}

FailureDialog& DialogInteraction::failureDialog() {
  if (failureDialog_) return *failureDialog_;
  if (!orphanDialog_) orphanDialog_ = std::make_unique<FailureDialog>();
  return *orphanDialog_;
}

FailureChoice DialogInteraction::transferFailed(const std::string& text, const std::string& step) {
  return failureDialog().ask(fromUtf8(text), fromUtf8(step));
}

void DialogInteraction::fatal(const std::string& text) { errorBox(window_, text, QMessageBox::Ok); }

bool DialogInteraction::fatalOrRetry(const std::string& text, const std::string& why) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(text::ErrorCaption), fromUtf8(text), QMessageBox::Ok,
                  window_);
  box.setObjectName("StartFailureBox");
  box.setInformativeText(fromUtf8(why));
  QPushButton* retry = box.addButton(QString::fromUtf8(RetryStart), QMessageBox::AcceptRole);
  retry->setObjectName("RetryButton");
  box.setDefaultButton(retry);
  box.exec();
  return box.clickedButton() == retry;
}

void DialogInteraction::error(const std::string& text) { errorBox(window_, text, QMessageBox::Ok); }

bool DialogInteraction::confirm(const std::string& text) {
  return errorBox(window_, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<std::string> DialogInteraction::chooseSaveFile() { return chooseFile(true); }

std::optional<std::string> DialogInteraction::chooseOpenFile() { return chooseFile(false); }

std::optional<std::string> DialogInteraction::chooseChip(const std::vector<ChipChoice>& records) {
  return ChooseChipRecord(window_, records);
}

std::optional<std::string> DialogInteraction::chooseFile(bool save) {
  // Qt's own dialog rather than the desktop's, so it looks the same everywhere
  // and tests can drive it. No filter, no default extension; the read refuses
  // an existing name itself and the write checks the size of what it gets.
  QFileDialog dialog(window_);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return QFile::encodeName(chosen.first()).toStdString();
}

}  // namespace brennik::gui
