#include "brennik/gui/worker_bridge.h"

#include <QThread>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "brennik/gui/operation_runner.h"
#include "brennik/gui/thread_hand_over.h"

namespace brennik::gui {
namespace {
QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

template <typename F>
void WorkerInteraction::onWindowThread(F&& f) {
  // Blocking from the window's own thread would deadlock; there the call is direct.
  if (QThread::currentThread() == context_.thread()) {
    f();
    return;
  }
  // The worker waits for the answer as Qt::BlockingQueuedConnection would,
  // but on a lock of its own that a ThreadSanitizer build can see. The mark
  // is the last capture, so it is copied after everything it covers.
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  QMetaObject::invokeMethod(
      &context_,
      [&f, &mutex, &answered, &done, mark = HandOverMark()] {
        mark.received();
        f();
        // Notified under the lock: the worker may destroy all three as soon as it sees `done`.
        const std::lock_guard lock(mutex);
        done = true;
        answered.notify_one();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex);
  answered.wait(lock, [&] { return done; });
}

FailureChoice WorkerInteraction::transferFailed(const std::string& text, const std::string& step) {
  FailureChoice choice = FailureChoice::WaitAgain;
  onWindowThread([&] { choice = dialogs_.transferFailed(text, step); });
  return choice;
}

void WorkerInteraction::fatal(const std::string& text) {
  onWindowThread([&] { dialogs_.fatal(text); });
}

void WorkerInteraction::error(const std::string& text) {
  onWindowThread([&] { dialogs_.error(text); });
}

bool WorkerInteraction::confirm(const std::string& text) {
  bool ok = false;
  onWindowThread([&] { ok = dialogs_.confirm(text); });
  return ok;
}

std::optional<std::string> WorkerInteraction::chooseSaveFile() {
  std::optional<std::string> name;
  onWindowThread([&] { name = dialogs_.chooseSaveFile(); });
  return name;
}

std::optional<std::string> WorkerInteraction::chooseOpenFile() {
  if (preset_) return std::exchange(preset_, std::nullopt);
  std::optional<std::string> name;
  onWindowThread([&] { name = dialogs_.chooseOpenFile(); });
  return name;
}

std::optional<std::string> WorkerInteraction::chooseChip(const std::vector<ChipChoice>& records) {
  std::optional<std::string> code;
  onWindowThread([&] { code = dialogs_.chooseChip(records); });
  return code;
}

void WorkerLog::append(std::string_view line) {
  const QString text = fromUtf8(line);
  // The queued signal shares the text's storage with the copy it delivers.
  handOverSent(text.constData());
  emit runner_.logLine(text);
}

void WorkerLog::progress(std::string_view step, std::uint64_t done, std::uint64_t total) {
  const QString text = fromUtf8(step);
  handOverSent(text.constData());
  emit runner_.progress(text, done, total);
}

}  // namespace brennik::gui
