#include "brennik/gui/operation_runner.h"

#include <exception>

#include "brennik/core/program_end.h"
#include "brennik/core/programmer.h"
#include "brennik/gui/thread_hand_over.h"
#include "brennik/gui/worker_bridge.h"
#include "brennik/platform/files/complete_new_files.h"

namespace brennik::gui {

OperationRunner::OperationRunner(Pipes& pipes, ChipTable& table, Clock& clock, Interaction& dialogs,
                                 QObject* parent)
    : QObject(parent),
      files_(std::make_unique<files::CompleteNewFiles>()),
      interaction_(std::make_unique<WorkerInteraction>(*this, dialogs)),
      log_(std::make_unique<WorkerLog>(*this)),
      programmer_(std::make_unique<Programmer>(pipes, table, *interaction_, *log_, clock, *files_)),
      worker_(std::make_unique<QObject>()) {
  thread_.setObjectName(QStringLiteral("brennik-operations"));
  worker_->moveToThread(&thread_);
  thread_.start();
}

OperationRunner::~OperationRunner() {
  thread_.quit();
  thread_.wait();
  handOverReceived(&thread_);
}

void OperationRunner::stop() {
  if (running_) stop_->raise();
}

bool OperationRunner::start(Operation op, bool flag, std::optional<std::string> file, bool checkBlank) {
  // Checked here, on the window's thread, so a second press is refused even
  // before the worker has picked up the first one.
  if (running_) return false;
  running_ = true;
  stop_ = std::make_unique<StopToken>();
  QMetaObject::invokeMethod(
      worker_.get(),
      [this, op, flag, file = std::move(file), checkBlank, stop = stop_.get(), mark = HandOverMark()] {
        mark.received();
        run(op, flag, file, checkBlank, *stop);
      },
      Qt::QueuedConnection);
  return true;
}

void OperationRunner::run(Operation op, bool flag, std::optional<std::string> file, bool checkBlank,
                          const StopToken& stop) {
  std::optional<int> endCode;
  interaction_->presetOpenFile(std::move(file));
  programmer_->checkBlankBeforeWrite(checkBlank);
  try {
    switch (op) {
      case Operation::Identify: programmer_->identify(stop); break;
      case Operation::Read: programmer_->read(flag, stop); break;
      case Operation::Erase: programmer_->erase(stop); break;
      case Operation::Write: programmer_->write(flag, stop); break;
      case Operation::Verify: programmer_->verify(stop); break;
    }
  } catch (const ProgramEnd& end) {
    // Its box has been shown by the core already; only the code travels on.
    endCode = end.exitCode();
  } catch (const std::exception& e) {
    // Not expected from the core; keep the window usable and say what happened.
    const std::string what = e.what();
    interaction_->error(what);
  }
  interaction_->presetOpenFile(std::nullopt);  // a dropped file unused (no chip) is not kept for later
  QMetaObject::invokeMethod(
      this,
      [this, op, endCode, mark = HandOverMark()] {
        mark.received();
        done(op, endCode);
      },
      Qt::QueuedConnection);
  // Whatever this run did comes before the runner's end, which joins the thread.
  handOverSent(&thread_);
}

void OperationRunner::done(Operation op, std::optional<int> endCode) {
  running_ = false;
  emit finished(op);
  if (endCode) emit programEnded(*endCode);
}

}  // namespace brennik::gui
