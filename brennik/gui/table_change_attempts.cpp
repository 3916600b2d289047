#include "brennik/gui/table_change_attempts.h"

#include <utility>

#include <QTimer>

namespace brennik::gui {
namespace {
// Often enough that a change follows soon after the other program's, seldom
// enough to cost nothing.
constexpr int kRetryEveryMs = 100;
}  // namespace

TableChangeAttempts::TableChangeAttempts(std::chrono::milliseconds wait, QObject* parent)
    : QObject(parent), wait_(wait), retry_(new QTimer(this)) {
  retry_->setSingleShot(true);
  retry_->setInterval(kRetryEveryMs);
  connect(retry_, &QTimer::timeout, this, &TableChangeAttempts::tryNow);
}

void TableChangeAttempts::start(Attempt attempt, Finished finished) {
  cancel();
  attempt_ = std::move(attempt);
  finished_ = std::move(finished);
  deadline_ = std::chrono::steady_clock::now() + wait_;
  tryNow();
}

void TableChangeAttempts::cancel() {
  retry_->stop();
  attempt_ = nullptr;
  finished_ = nullptr;
}

bool TableChangeAttempts::waiting() const { return retry_->isActive(); }

void TableChangeAttempts::tryNow() {
  if (!attempt_) return;
  TableChangeOutcome outcome = attempt_();
  if (outcome.kind == TableChangeOutcome::Kind::Busy) {
    if (std::chrono::steady_clock::now() < deadline_) {
      emit waitingFor(outcome.text);
      retry_->start();
      return;
    }
    outcome = {TableChangeOutcome::Kind::Refused, outcome.busyTooLong, {}};
  }
  // Handed over first: `finished` may start another change, or close the dialog that owns us.
  const Finished finished = std::exchange(finished_, nullptr);
  attempt_ = nullptr;
  if (finished) finished(outcome);
}

}  // namespace brennik::gui
