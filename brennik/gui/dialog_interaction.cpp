#include "brennik/gui/dialog_interaction.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "brennik/gui/chip_choice_dialog.h"
#include "brennik/gui/failure_dialog.h"
#include "brennik/gui/file_dialog_words.h"
#include "brennik/gui/window_texts.h"

namespace brennik::gui {
namespace {
// The start-up box's button that looks for the programmer again.
constexpr Text RetryStart = Text("Повторить");

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Each dialog opens in the folder it was last used in; the open dialog also
// offers the files last chosen in either.
constexpr const char* SaveFolderKey = "folders/save";
constexpr const char* OpenFolderKey = "folders/open";
constexpr const char* RecentKey = "recentFiles";
constexpr qsizetype RecentLimit = 8;

QMessageBox::StandardButton errorBox(QWidget* parent, const std::string& text,
                                     QMessageBox::StandardButtons buttons) {
  QMessageBox box(QMessageBox::Critical, qtext(text::ErrorCaption), fromUtf8(text), buttons, parent);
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

StartAnswer DialogInteraction::fatalOrRetry(const std::string& text, const std::string& why, bool offerEmulator) {
  QMessageBox box(QMessageBox::Critical, qtext(text::ErrorCaption), fromUtf8(text), QMessageBox::Ok,
                  window_);
  box.setObjectName("StartFailureBox");
  box.setInformativeText(fromUtf8(why));
  QPushButton* retry = box.addButton(qtext(RetryStart), QMessageBox::AcceptRole);
  retry->setObjectName("RetryButton");
  QPushButton* emulate = nullptr;
  if (offerEmulator) {
    emulate = box.addButton(qtext(text::WorkWithEmulator), QMessageBox::ActionRole);
    emulate->setObjectName("EmulateButton");
  }
  box.setDefaultButton(retry);
  box.exec();
  if (box.clickedButton() == retry) return StartAnswer::Retry;
  if (emulate != nullptr && box.clickedButton() == emulate) return StartAnswer::Emulate;
  return StartAnswer::End;
}

bool DialogInteraction::confirmFileSize(const std::string& text, std::int64_t fileSize, std::int64_t chipSize) {
  QMessageBox box(QMessageBox::Critical, qtext(text::ErrorCaption), fromUtf8(text),
                  QMessageBox::Ok | QMessageBox::Cancel, window_);
  box.setObjectName("FileSizeBox");
  box.setInformativeText(qtext(text::FileSizeDetail).arg(fileSize).arg(chipSize));
  return box.exec() == QMessageBox::Ok;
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
  // and tests can drive it. The read refuses an existing name itself and the
  // write checks what it gets. The filters offer the three image formats, all
  // files first; a name saved under the HEX or S-record filter without an
  // extension gets the filter's first, which is what chooses the format.
  QFileDialog dialog(window_);
  const QStringList filters = {fromUtf8(localized("Все файлы (*)")), fromUtf8(localized("Двоичный образ (*.bin)")),
                               QStringLiteral("Intel HEX (*.hex *.ihx)"),
                               QStringLiteral("Motorola S-record (*.s19 *.s28 *.s37 *.srec *.mot)")};
  dialog.setNameFilters(filters);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  speakWindowLanguage(dialog);
  QSettings settings;
  const QString folderKey = QString::fromLatin1(save ? SaveFolderKey : OpenFolderKey);
  if (const QString folder = settings.value(folderKey).toString(); !folder.isEmpty() && QFileInfo(folder).isDir()) {
    dialog.setDirectory(folder);
  }
  QStringList recent = settings.value(QString::fromLatin1(RecentKey)).toStringList();
  recent.removeIf([](const QString& path) { return !QFileInfo::exists(path); });
  // The history list of the dialog's folder box: the recent files' folders.
  QStringList folders;
  for (const QString& path : recent) {
    if (const QString folder = QFileInfo(path).absolutePath(); !folders.contains(folder)) folders << folder;
  }
  dialog.setHistory(folders);
  if (!save && !recent.isEmpty() && QFileInfo(recent.front()).absolutePath() == dialog.directory().absolutePath()) {
    dialog.selectFile(QFileInfo(recent.front()).fileName());
  }
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  if (const qsizetype filter = filters.indexOf(dialog.selectedNameFilter());
      save && filter >= 2 && QFileInfo(chosen.first()).suffix().isEmpty()) {
    chosen.first() += filter == 2 ? QStringLiteral(".hex") : QStringLiteral(".s19");
  }
  settings.setValue(folderKey, QFileInfo(chosen.first()).absolutePath());
  recent.removeAll(chosen.first());
  recent.prepend(chosen.first());
  settings.setValue(QString::fromLatin1(RecentKey), recent.mid(0, RecentLimit));
  return QFile::encodeName(chosen.first()).toStdString();
}

}  // namespace brennik::gui
