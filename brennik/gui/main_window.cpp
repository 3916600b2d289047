#include "brennik/gui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>

#include "brennik/core/programmer.h"
#include "brennik/gui/chip_record_dialog.h"
#include "brennik/gui/chip_table_window.h"
#include "brennik/gui/elided_label.h"
#include "brennik/gui/hex_view/hex_view_window.h"
#include "brennik/gui/progress_text.h"
#include "brennik/gui/report_dialog.h"
#include "brennik/gui/thread_hand_over.h"
#include "brennik/gui/window_fonts.h"
#include "brennik/gui/window_texts.h"

namespace brennik::gui {
namespace {
constexpr int LogLeft = 8;
constexpr int LogTop = 240;
constexpr int Margin = 8;
// Room for the controls above the log and a few of its lines.
constexpr int MinimumWidth = 601;
constexpr int MinimumHeight = 360;
// Client area holding every control at its place with the log at 585 x 281.
constexpr int StartWidth = 601;
constexpr int StartHeight = 529;
constexpr int StatusTimeoutMs = 5000;
// The verify button's frame: as wide as the write group, just below it.
constexpr QRect VerifyFrame(352, 139, 201, 33);
// Right of "Стереть" in the row below the groups: the status line keeps its
// whole width for the texts.
constexpr QRect StopPlace(512, 176, 81, 25);

// The user's home folder written as "~", as a desktop user knows it: the
// table's path then fits the status line.
QString withHomeAsTilde(QString line) {
  const QString home = QDir::homePath();
  if (home.isEmpty() || home == QLatin1String("/")) return line;
  for (qsizetype at = line.indexOf(home); at >= 0; at = line.indexOf(home, at + 1)) {
    const qsizetype end = at + home.size();
    const bool starts = at == 0 || line[at - 1] == QLatin1Char(' ') || line[at - 1] == QLatin1Char('(');
    const bool whole = end == line.size() || line[end] == QLatin1Char('/');
    if (starts && whole) line.replace(at, home.size(), QStringLiteral("~"));
  }
  return line;
}

QString utf8(const char* text) { return QString::fromUtf8(text); }

void setTextColour(QWidget* widget, const QColor& colour) {
  // Only while usable: a locked button keeps the style's grey text and so
  // looks locked.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Active, QPalette::ButtonText, colour);
  palette.setColor(QPalette::Inactive, QPalette::ButtonText, colour);
  widget->setPalette(palette);
}

QFrame* bevel(QWidget* parent, int left, int top, int width, int height) {
  auto* frame = new QFrame(parent);
  frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
  frame->setGeometry(left, top, width, height);
  return frame;
}

QString runningText(Operation op) {
  switch (op) {
    case Operation::Identify: return utf8(text::Identifying);
    case Operation::Read: return utf8(text::Reading);
    case Operation::Erase: return utf8(text::Erasing);
    case Operation::Write: return utf8(text::Writing);
    case Operation::Verify: return utf8(text::Verifying);
  }
  return {};
}
}  // namespace

MainWindow::MainWindow(Pipes& pipes, ChipTable& table, Clock& clock, Interaction& dialogs, QWidget* parent)
    : QMainWindow(parent), runner_(pipes, table, clock, dialogs) {
  setObjectName("Form1");
  setWindowTitle(utf8(text::Caption));
  setFont(windowFont());
  buildControls();

  connect(&runner_, &OperationRunner::logLine, this, &MainWindow::appendLog);
  connect(&runner_, &OperationRunner::progress, this, &MainWindow::showProgress);
  connect(&runner_, &OperationRunner::finished, this, [this] {
    finish();
    if (const auto code = runner_.programmer().unknownChipCode(); code && !chipTable_.path.empty()) offerToAddChip(*code);
  });
  connect(&runner_, &OperationRunner::programEnded, this, &MainWindow::programEnded);

  setMinimumSize(MinimumWidth, MinimumHeight);
  resize(StartWidth, StartHeight + statusBar()->sizeHint().height());
  move(219, 111);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls() {
  controls_ = new QWidget(this);
  setCentralWidget(controls_);
  controls_->installEventFilter(this);

  // The frames first, so the controls they hold sit above them.
  bevel(controls_, 352, 24, 201, 113)->setObjectName("Bevel1");
  bevel(controls_, 16, 24, 217, 114)->setObjectName("Bevel2");
  // The comparison has its own frame under the write group, so it does not
  // look like a stray part of it.
  bevel(controls_, VerifyFrame.left(), VerifyFrame.top(), VerifyFrame.width(), VerifyFrame.height())
      ->setObjectName("VerifyBevel");

  const QFont bold = controlFont();
  const auto button = [&](const char* name, const char* label, int left, int top, int width, int height) {
    auto* b = new QPushButton(utf8(label), controls_);
    b->setObjectName(name);
    b->setFont(bold);
    b->setGeometry(left, top, width, height);
    return b;
  };
  const auto checkBox = [&](const char* name, const char* label, int left, int top, int width, bool ticked) {
    auto* c = new QCheckBox(utf8(label), controls_);
    c->setObjectName(name);
    c->setFont(bold);
    c->setGeometry(left, top, width, 17);
    c->setChecked(ticked);
    return c;
  };

  // In tab order.
  identify_ = button("GetIdent", text::Identify, 56, 176, 145, 25);
  setTextColour(identify_, Qt::black);
  read_ = button("Read", text::Read, 32, 72, 161, 41);
  setTextColour(read_, QColor(0, 128, 0));
  erase_ = button("EreaseChip", text::Erase, 416, 176, 75, 25);

  log_ = new QPlainTextEdit(controls_);
  log_->setObjectName("Memo1");
  log_->setFont(bold);
  log_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  log_->setPlainText(utf8(text::LogFirstLine));

  write_ = button("WriteChipButton", text::Write, 384, 96, 115, 25);
  notErase_ = checkBox("CheckBoxNotErase", text::NotErase, 368, 64, 121, false);
  // Shown and can be ticked; no operation looks at it.
  checkClear_ = checkBox("CheckBoxClear", text::CheckClear, 368, 40, 169, false);
  notSave_ = checkBox("CheckBoxNotWrite", text::NotSave, 32, 40, 185, true);

  // In the free space under the write group, so no control of the layout moves.
  verify_ = button("VerifyChipButton", text::Verify, 384, 143, 115, 25);
  // A file dropped on either starts it with that file.
  for (QPushButton* target : {write_, verify_}) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
  }

  // The buttons do nothing while an operation runs, so they are locked for
  // every one; the check boxes too, but for a read (they are read at the
  // next press). The log stays readable and only stops taking typing.
  buttonsLockedWhileBusy_ = {identify_, read_, erase_, write_, verify_};
  lockedWhileBusy_ = {notErase_, checkClear_, notSave_};

  connect(identify_, &QPushButton::clicked, this, [this] { start(Operation::Identify); });
  connect(read_, &QPushButton::clicked, this, [this] { start(Operation::Read); });
  connect(erase_, &QPushButton::clicked, this, [this] { start(Operation::Erase); });
  connect(write_, &QPushButton::clicked, this, [this] { start(Operation::Write); });
  connect(verify_, &QPushButton::clicked, this, [this] { start(Operation::Verify); });

  // In the free space between the two lower buttons: the controls keep their places.
  chipTableButton_ = new QToolButton(controls_);
  chipTableButton_->setObjectName("ChipTableButton");
  chipTableButton_->setText(utf8(text::ChipTable));
  chipTableButton_->setFont(bold);
  chipTableButton_->setGeometry(232, 176, 161, 25);
  chipTableButton_->setEnabled(false);
  connect(chipTableButton_, &QToolButton::clicked, this, &MainWindow::openChipTable);
  buttonsLockedWhileBusy_.push_back(chipTableButton_);

  stepLabel_ = new QLabel(this);
  stepLabel_->setObjectName("StepLabel");
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName("Progress");
  progressBar_->setFixedWidth(160);
  progressBar_->setTextVisible(false);
  stop_ = new QToolButton(controls_);
  stop_->setObjectName("StopButton");
  stop_->setText(utf8(text::Stop));
  stop_->setToolTip(utf8(text::StopTip));
  stop_->setEnabled(false);
  stop_->setFont(bold);
  stop_->setGeometry(StopPlace);
  connect(stop_, &QToolButton::clicked, this, &MainWindow::stopOperation);
  statusBar()->addWidget(stepLabel_, 1);
  stepLabel_->hide();
  // A short summary that fits the line; the whole is its tooltip and behind "Отчёт…".
  checksumLabel_ = new ElidedLabel(this);
  checksumLabel_->setObjectName("ChecksumLabel");
  // Selectable, so the checksums can be copied (its context menu has Copy).
  checksumLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  statusBar()->addWidget(checksumLabel_, 2);
  // Empty until an operation has a report: until then the table's line has the width.
  checksumLabel_->hide();
  reportButton_ = new QPushButton(utf8(text::ReportButton), this);
  reportButton_->setObjectName("ReportButton");
  reportButton_->setAutoDefault(false);
  statusBar()->addPermanentWidget(reportButton_);
  reportButton_->hide();
  reportDialog_ = new ReportDialog(this);
  connect(reportButton_, &QPushButton::clicked, this,
          [this] { reportDialog_->showReport(runner_.programmer().lastReport()); });
  viewButton_ = new QPushButton(utf8(text::ViewButton), this);
  viewButton_->setObjectName("ViewButton");
  viewButton_->setAutoDefault(false);
  statusBar()->addPermanentWidget(viewButton_);
  viewButton_->hide();
  connect(viewButton_, &QPushButton::clicked, this, [this] { openView(); });
  statusBar()->addPermanentWidget(progressBar_);
  statusBar()->setSizeGripEnabled(true);
  progressBar_->hide();

  // Tab order as the controls are laid out: the read group, the write group,
  // the row below them, the log, then the status line.
  const std::vector<QWidget*> order = {notSave_, read_,   checkClear_,      notErase_, write_,        verify_, identify_,
                                       chipTableButton_, erase_, stop_, log_, reportButton_, viewButton_};
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

void MainWindow::setChipTablePath(chip_table::TableTarget table) {
  chipTable_ = std::move(table);
  chipTableButton_->setEnabled(!chipTable_.path.empty());
}

void MainWindow::openChipTable() {
  if (chipTable_.path.empty()) return;
  if (!chipTableWindow_) {
    chipTableWindow_ = new ChipTableWindow(chipTable_, this);
    chipTableWindow_->setAttribute(Qt::WA_DeleteOnClose);
    connect(chipTableWindow_, &ChipTableWindow::note, this, &MainWindow::appendLog);
  }
  chipTableWindow_->show();
  chipTableWindow_->raise();
  chipTableWindow_->activateWindow();
}

void MainWindow::offerToAddChip(const std::string& code) {
  // Not modal to the program: the log stays readable while the user decides.
  auto* box = new QMessageBox(QMessageBox::Question, utf8(text::AddChipCaption),
                              utf8(text::AddChipOffer).arg(QString::fromStdString(code)),
                              QMessageBox::Yes | QMessageBox::No, this);
  box->setObjectName("AddChipOffer");
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [this, code](int result) {
    if (result == QMessageBox::Yes) openAddChipDialog(code);
  });
  box->open();
}

void MainWindow::openAddChipDialog(const std::string& code) {
  chip_table::ChipRecord initial;
  initial.code = code;
  auto* dialog = new ChipRecordDialog(
      initial,
      [this, table = chipTable_](const chip_table::ChipRecord& record) {
        QString note;
        auto outcome = changeChipTable(table, [&](chip_table::ChipTableEditor& editor) { editor.add(record); }, &note);
        if (!note.isEmpty()) appendLog(note);
        return outcome;
      },
      this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this] {
    if (chipTableWindow_) chipTableWindow_->reload();
    // The chip is known now: identify it again so the user sees it at once.
    start(Operation::Identify);
  });
  dialog->open();
}

void MainWindow::start(Operation op, std::optional<std::string> file) {
  // The check boxes are read at the press; the operation keeps what they said.
  const bool flag = op == Operation::Read    ? notSave_->isChecked()
                    : op == Operation::Write ? notErase_->isChecked()
                                             : false;
  // "Проверять чистоту" goes with a write that does not erase first.
  const bool checkBlank = op == Operation::Write && checkClear_->isChecked();
  if (!runner_.start(op, flag, std::move(file), checkBlank)) return;  // another one runs: the press does nothing
  // A read leaves the check boxes usable; the others take the window over.
  setControlsEnabled(false, op != Operation::Read);
  statusBar()->clearMessage();
  if (tableLabel_ != nullptr) tableLabel_->hide();
  checksumLabel_->setFullText({});
  checksumLabel_->hide();
  reportButton_->hide();
  viewButton_->hide();
  progressStep_.clear();
  progressDone_ = 0;
  stepLabel_->setText(runningText(op));
  stepLabel_->show();
  progressBar_->setRange(0, 0);  // busy until a data phase reports its size
  progressBar_->show();
  stop_->setEnabled(true);
}

void MainWindow::finish() {
  setControlsEnabled(true, true);
  stop_->setEnabled(false);
  stepLabel_->clear();
  // Between operations the line is the report's, or else the table's.
  stepLabel_->hide();
  progressBar_->hide();
  showReport();
  emit operationFinished();
  if (endWhenFinished_) {
    emit programEnded(*endWhenFinished_);
  } else if (closeWhenFinished_) {
    closeWhenFinished_ = false;
    close();
  }
}

void MainWindow::stopOperation() {
  if (!runner_.running()) return;
  runner_.stop();
  stop_->setEnabled(false);
  stepLabel_->setText(utf8(text::Stopping));
  // The worker may be waiting for an answer from one of our dialogs: close
  // them, the stop is seen as soon as the answer arrives. Bounded, in case a
  // window refuses to go.
  for (int i = 0; i < 8; ++i) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) break;
    dialog->reject();
  }
}

void MainWindow::endForSignal(int exitCode) {
  if (!endWhenFinished_) endWhenFinished_ = exitCode;
  if (!runner_.running()) {
    emit programEnded(*endWhenFinished_);
    return;
  }
  stopOperation();
}

void MainWindow::showChipTable(const QString& line) {
  if (tableLabel_ == nullptr) {
    // A long path must not widen the window: it is shortened in the middle.
    tableLabel_ = new ElidedLabel(this);
    tableLabel_->setObjectName("ChipTableLabel");
    statusBar()->insertWidget(0, tableLabel_, 1);
  }
  tableLabel_->setFullText(withHomeAsTilde(line));
  tableLabel_->setToolTip(line);
  tableLabel_->setVisible(!runner_.running() && checksumLabel_->fullText().isEmpty());
}

void MainWindow::showReport() {
  const OperationReport& report = runner_.programmer().lastReport();
  const QString line = ReportSummary(report);
  checksumLabel_->setFullText(line);
  if (!line.isEmpty()) checksumLabel_->setToolTip(ReportText(report));
  reportButton_->setVisible(!line.isEmpty());
  checksumLabel_->setVisible(!line.isEmpty());
  if (tableLabel_ != nullptr) tableLabel_->setVisible(line.isEmpty());
  viewButton_->setVisible(!runner_.programmer().lastImage().chip.empty());
}

void MainWindow::openView() {
  const ChipImage& image = runner_.programmer().lastImage();
  if (image.chip.empty()) return;
  const bool againstFile = !image.file.empty();
  // A stopped read or verify leaves only the start of the chip: the view says so.
  const OperationReport& report = runner_.programmer().lastReport();
  const std::size_t chipSize = report.chip ? report.chip->size : 0;
  QString title = utf8(againstFile ? text::ViewAgainstFileTitle : text::ViewTitle);
  if (image.chip.size() < chipSize) title = utf8(text::ViewPartialTitle).arg(image.chip.size()).arg(chipSize);
  auto* view = new HexViewWindow(title, image.chip, againstFile ? std::optional(image.file) : std::nullopt, this,
                                 std::max(chipSize, image.chip.size()));
  view->setAttribute(Qt::WA_DeleteOnClose);
  view->show();
}

void MainWindow::setControlsEnabled(bool enabled, bool checkBoxesToo) {
  for (QWidget* control : buttonsLockedWhileBusy_) {
    // The table button stays locked when there is no table file to open.
    control->setEnabled(enabled && (control != chipTableButton_ || !chipTable_.path.empty()));
  }
  if (checkBoxesToo) {
    for (QWidget* control : lockedWhileBusy_) control->setEnabled(enabled);
  }
  log_->setReadOnly(!enabled);
}

void MainWindow::noteInLog(const QString& line) { log_->appendPlainText(line); }

void MainWindow::appendLog(const QString& line) {
  handOverReceived(line.constData());
  log_->appendPlainText(line);
}

void MainWindow::showProgress(const QString& step, quint64 done, quint64 total) {
  handOverReceived(step.constData());
  if (step != progressStep_ || done < progressDone_) {
    progressStep_ = step;
    progressTimer_.start();
  }
  progressDone_ = done;
  // The bar counts blocks so even the largest chip stays within an int.
  constexpr quint64 Block = 4096;
  progressBar_->setRange(0, static_cast<int>((total + Block - 1) / Block));
  progressBar_->setValue(static_cast<int>((done + Block - 1) / Block));
  stepLabel_->setText(progressText(step, done, total, progressTimer_.elapsed()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The worker may be in the middle of a transfer: tearing the device down
  // under it would leave the chip half done. Offer to stop the operation;
  // the window closes once it has unwound.
  if (runner_.running()) {
    event->ignore();
    if (closeWhenFinished_) return;  // already stopping
    const auto answer = QMessageBox::question(this, utf8(text::StopQuestionCaption), utf8(text::StopQuestion),
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
      if (runner_.running()) statusBar()->showMessage(utf8(text::CloseRefused), StatusTimeoutMs);
      return;
    }
    if (!runner_.running()) {  // it ended while the question was open
      event->accept();
      return;
    }
    closeWhenFinished_ = true;
    stopOperation();
    return;
  }
  event->accept();
}

bool MainWindow::dropOnButton(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  const QList<QUrl> urls = drop->mimeData() ? drop->mimeData()->urls() : QList<QUrl>();
  // One local file, and only while the button could be pressed.
  const bool usable = urls.size() == 1 && urls.front().isLocalFile() && !runner_.running() &&
                      static_cast<QWidget*>(watched)->isEnabled();
  if (!usable) {
    drop->ignore();
    return true;
  }
  drop->acceptProposedAction();
  if (type == QEvent::Drop) {
    start(watched == write_ ? Operation::Write : Operation::Verify,
          QFile::encodeName(urls.front().toLocalFile()).toStdString());
  }
  return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == write_ || watched == verify_) && dropOnButton(watched, event)) return true;
  if (watched == controls_ && event->type() == QEvent::Resize) fitLogToWindow();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::fitLogToWindow() {
  // The log keeps its corner and takes whatever the window grows by.
  log_->setGeometry(LogLeft, LogTop, controls_->width() - LogLeft - Margin,
                    controls_->height() - LogTop - Margin);
}

}  // namespace brennik::gui
