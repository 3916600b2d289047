#include "brennik/gui/worker_bridge.h"

#include <QThread>

#include "brennik/gui/operation_runner.h"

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
  } else {
    QMetaObject::invokeMethod(&context_, std::forward<F>(f), Qt::BlockingQueuedConnection);
  }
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
  std::optional<std::string> name;
  onWindowThread([&] { name = dialogs_.chooseOpenFile(); });
  return name;
}

void WorkerLog::append(std::string_view line) { emit runner_.logLine(fromUtf8(line)); }

void WorkerLog::progress(std::string_view step, std::uint64_t done, std::uint64_t total) {
  emit runner_.progress(fromUtf8(step), done, total);
}

}  // namespace brennik::gui
