#pragma once
// The main window: four operation buttons, three check boxes, two framed
// groups and the log, with a status line showing the step in progress.
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include "brennik/core/chip_table.h"
#include "brennik/core/clock.h"
#include "brennik/core/interaction.h"
#include "brennik/core/pipes.h"
#include "brennik/gui/operation_runner.h"
#include "brennik/platform/chip_table/table_target.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace brennik::gui {

class ChipTableWindow;
class ElidedLabel;
class ReportDialog;

class MainWindow final : public QMainWindow {
  Q_OBJECT

 public:
  // `dialogs` answers the operations' questions on this window's thread.
  MainWindow(Pipes& pipes, ChipTable& table, Clock& clock, Interaction& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  bool operationRunning() const { return runner_.running(); }
  Programmer& programmer() { return runner_.programmer(); }
  // The chip table file the lookups read: opens the chip table window on it,
  // and lets "Чип не определен!" offer to add the chip there (a change of
  // the installed sample goes to the user's own table). Without one (tables
  // not kept in a file) neither is offered.
  void setChipTablePath(chip_table::TableTarget table);
  // Names the chip table in use in the status line, between operations.
  void showChipTable(const QString& line);
  // A line of the window's own in the log, between operations (the emulator in use).
  void noteInLog(const QString& line);

  // "Стоп": raises the running operation's stop and closes the dialogs it
  // may be waiting on; the operation unwinds and finishes as usual.
  void stopOperation();
  // A signal ended the run: the operation running is stopped, and once it
  // has unwound (at once when none runs) programEnded(exitCode) follows.
  void endForSignal(int exitCode);

 signals:
  // An operation ended the run; the application quits with this code.
  void programEnded(int exitCode);
  // An operation has finished and the window is usable again.
  void operationFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  // `file`: a file dropped on "Записать" or "Проверить", taken in place of
  // the open dialog's first answer.
  void start(Operation op, std::optional<std::string> file = std::nullopt);
  // A single local file dragged onto the write or verify button.
  bool dropOnButton(QObject* watched, QEvent* event);
  void finish();
  // Locks or frees the buttons, and the check boxes when `checkBoxesToo`.
  void setControlsEnabled(bool enabled, bool checkBoxesToo);
  void appendLog(const QString& line);
  void showProgress(const QString& step, quint64 done, quint64 total);
  void fitLogToWindow();
  void openChipTable();
  void offerToAddChip(const std::string& code);
  void openAddChipDialog(const std::string& code);
  // The last operation's checksums on the status line, and the way to its report.
  void showReport();
  void openView();

  OperationRunner runner_;
  QToolButton* stop_ = nullptr;
  bool closeWhenFinished_ = false;
  std::optional<int> endWhenFinished_;
  QWidget* controls_ = nullptr;
  QPushButton* identify_ = nullptr;
  QPushButton* read_ = nullptr;
  QPushButton* erase_ = nullptr;
  QPlainTextEdit* log_ = nullptr;
  QPushButton* write_ = nullptr;
  QPushButton* verify_ = nullptr;
  QCheckBox* notErase_ = nullptr;
  QCheckBox* checkClear_ = nullptr;
  QCheckBox* notSave_ = nullptr;
  QLabel* stepLabel_ = nullptr;
  ElidedLabel* tableLabel_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  ElidedLabel* checksumLabel_ = nullptr;
  QPushButton* reportButton_ = nullptr;
  QPushButton* viewButton_ = nullptr;
  ReportDialog* reportDialog_ = nullptr;
  std::vector<QWidget*> buttonsLockedWhileBusy_;
  std::vector<QWidget*> lockedWhileBusy_;
  QString progressStep_;
  quint64 progressDone_ = 0;
  QElapsedTimer progressTimer_;
  chip_table::TableTarget chipTable_;
  QToolButton* chipTableButton_ = nullptr;
  QPointer<ChipTableWindow> chipTableWindow_;
};

}  // namespace brennik::gui
