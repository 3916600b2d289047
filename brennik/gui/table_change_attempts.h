#pragma once
// A change of the chip table tried without ever blocking the window: while
// another program holds the table's lock, the change is tried again on a
// timer until the wait is over, and whoever shows it is told what it waits for.
#include <chrono>
#include <functional>

#include <QObject>
#include <QString>

class QTimer;

namespace brennik::gui {

// What became of one try.
struct TableChangeOutcome {
  enum class Kind { Saved, Refused, Busy };
  Kind kind = Kind::Saved;
  QString text;       // Refused: why; Busy: what the change waits for
  QString busyTooLong;  // Busy: the refusal once the wait is over
};

class TableChangeAttempts final : public QObject {
  Q_OBJECT

 public:
  using Attempt = std::function<TableChangeOutcome()>;
  using Finished = std::function<void(const TableChangeOutcome&)>;

  TableChangeAttempts(std::chrono::milliseconds wait, QObject* parent);

  // Tries at once; while the table is busy, again every little while until
  // `wait` has passed. `finished` gets Saved or Refused (a wait that ran out
  // is Refused with the Busy outcome's busyTooLong).
  void start(Attempt attempt, Finished finished);
  // Stops trying; `finished` is not called.
  void cancel();
  bool waiting() const;
  void setWait(std::chrono::milliseconds wait) { wait_ = wait; }

 signals:
  // The table is busy: what the change waits for.
  void waitingFor(const QString& text);

 private:
  void tryNow();

  std::chrono::milliseconds wait_;
  std::chrono::steady_clock::time_point deadline_;
  Attempt attempt_;
  Finished finished_;
  QTimer* retry_ = nullptr;
};

}  // namespace brennik::gui
