#include "brennik/gui/operation_runner.h"

#include <exception>

#include "brennik/core/program_end.h"
#include "brennik/core/programmer.h"
#include "brennik/gui/thread_hand_over.h"
#include "brennik/gui/worker_bridge.h"

namespace brennik::gui {

OperationRunner::OperationRunner(Pipes& pipes, ChipTable& table, Clock& clock, Interaction& dialogs,
                                 QObject* parent)
    : QObject(parent),
      interaction_(std::make_unique<WorkerInteraction>(*this, dialogs)),
      log_(std::make_unique<WorkerLog>(*this)),
      programmer_(std::make_unique<Programmer>(pipes, table, *interaction_, *log_, clock)),
      worker_(std::make_unique<QObject>()) {
  thread_.setObjectName(QStringLiteral("brennik-operations"));
  worker_->moveToThread(&thread_);
  thread_.start();
}

OperationRunner::~OperationRunner() {
  thread_.quit();
  thread_.wait();
  handOverReceived();
}

bool OperationRunner::start(Operation op, bool flag) {
  // Checked here, on the window's thread, so a second press is refused even
  // before the worker has picked up the first one.
  if (running_) return false;
  running_ = true;
  QMetaObject::invokeMethod(
      worker_.get(),
      [this, op, flag, mark = HandOverMark()] {
        handOverReceived();
        run(op, flag);
      },
      Qt::QueuedConnection);
  return true;
}

void OperationRunner::run(Operation op, bool flag) {
  std::optional<int> endCode;
  try {
    switch (op) {
      case Operation::Identify: programmer_->identify(); break;
      case Operation::Read: programmer_->read(flag); break;
      case Operation::Erase: programmer_->erase(); break;
      case Operation::Write: programmer_->write(flag); break;
      case Operation::Verify: programmer_->verify(); break;
    }
  } catch (const ProgramEnd& end) {
    // Its box has been shown by the core already; only the code travels on.
    endCode = end.exitCode();
  } catch (const std::exception& e) {
    // Not expected from the core; keep the window usable and say what happened.
    const std::string what = e.what();
    interaction_->error(what);
  }
  QMetaObject::invokeMethod(
      this,
      [this, op, endCode, mark = HandOverMark()] {
        handOverReceived();
        done(op, endCode);
      },
      Qt::QueuedConnection);
}

void OperationRunner::done(Operation op, std::optional<int> endCode) {
  running_ = false;
  emit finished(op);
  if (endCode) emit programEnded(*endCode);
}

}  // namespace brennik::gui
