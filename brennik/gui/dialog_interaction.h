#pragma once
// The operations' questions answered by the window's own dialogs. Runs on the
// window's thread only; the worker reaches it through WorkerInteraction.
#include <memory>

#include <QPointer>
#include <QWidget>

#include "brennik/core/interaction.h"

namespace brennik::gui {

class FailureDialog;

class DialogInteraction final : public Interaction {
 public:
  DialogInteraction();
  ~DialogInteraction() override;
  DialogInteraction(const DialogInteraction&) = delete;
  DialogInteraction& operator=(const DialogInteraction&) = delete;

  // The window that owns the dialogs; before it exists they have no parent.
  void setWindow(QWidget* window);

  FailureChoice transferFailed(const std::string& text, const std::string& step) override;
  void fatal(const std::string& text) override;
  // The box also says why, and offers "Повторить" beside OK, and
  // "Работать с эмулятором" when asked to.
  StartAnswer fatalOrRetry(const std::string& text, const std::string& why, bool offerEmulator) override;
  void error(const std::string& text) override;
  bool confirm(const std::string& text) override;
  // Names both sizes and what OK and Cancel do.
  bool confirmFileSize(const std::string& text, std::int64_t fileSize, std::int64_t chipSize) override;
  std::optional<std::string> chooseSaveFile() override;
  std::optional<std::string> chooseOpenFile() override;
  bool offersChipChoice() const override { return true; }
  std::optional<std::string> chooseChip(const std::vector<ChipChoice>& records) override;

 private:
  std::optional<std::string> chooseFile(bool save);
  FailureDialog& failureDialog();

  QPointer<QWidget> window_;
  QPointer<FailureDialog> failureDialog_;     // a child of the window
  std::unique_ptr<FailureDialog> orphanDialog_;  // only when asked before a window exists
};

}  // namespace brennik::gui
