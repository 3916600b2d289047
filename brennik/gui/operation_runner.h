#pragma once
// Runs the chip operations on one worker thread so the window keeps painting.
// The log and progress come back as queued signals; the dialogs an operation
// asks for are shown by the window's thread while the worker waits for the
// answer. One operation at a time: a start while one runs does nothing.
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QThread>

#include "brennik/core/chip_table.h"
#include "brennik/core/clock.h"
#include "brennik/core/interaction.h"
#include "brennik/core/pipes.h"
#include "brennik/core/stop_token.h"
#include "brennik/core/user_files.h"

namespace brennik {
class Programmer;
}

namespace brennik::gui {

enum class Operation { Identify, Read, Erase, Write, Verify };

class WorkerInteraction;
class WorkerLog;

class OperationRunner final : public QObject {
  Q_OBJECT

 public:
  // `dialogs` is used on the window's thread only. Everything given must
  // outlive the runner.
  OperationRunner(Pipes& pipes, ChipTable& table, Clock& clock, Interaction& dialogs,
                  QObject* parent = nullptr);
  // Joins the worker. Must not run while an operation does (the worker may be
  // waiting for the window's thread): the window stops it and closes once it
  // has unwound.
  ~OperationRunner() override;
  OperationRunner(const OperationRunner&) = delete;
  OperationRunner& operator=(const OperationRunner&) = delete;

  // Starts `op` on the worker and returns true; returns false and does nothing
  // when an operation is still running. `flag` is "Не сохранять в файл" for a
  // read and "Не стирать" for a write, taken at the moment of the press.
  // `file`, when given, answers the operation's first open-file question.
  // `checkBlank` is "Проверять чистоту" for a write.
  bool start(Operation op, bool flag, std::optional<std::string> file = std::nullopt, bool checkBlank = false);
  bool running() const { return running_; }
  // Raises the running operation's stop (nothing when none runs). The
  // operation unwinds on the worker; finished() comes as usual.
  void stop();
  // The session the operations run on.
  Programmer& programmer() { return *programmer_; }

 signals:
  void logLine(const QString& line);
  void progress(const QString& step, quint64 done, quint64 total);
  void finished(brennik::gui::Operation op);
  // The operation ended the run (a fatal error, "Завершить", a file error):
  // its box has been shown already; the application should quit with the code.
  void programEnded(int exitCode);

 private:
  void run(Operation op, bool flag, std::optional<std::string> file, bool checkBlank, const StopToken& stop);
  void done(Operation op, std::optional<int> endCode);

  std::unique_ptr<NewFiles> files_;
  std::unique_ptr<WorkerInteraction> interaction_;
  std::unique_ptr<WorkerLog> log_;
  std::unique_ptr<Programmer> programmer_;
  QThread thread_;
  std::unique_ptr<QObject> worker_;  // lives on thread_, receives the runs
  // The running operation's stop: a fresh one for each, made on the window's
  // thread before the run is handed over, replaced only once it has finished.
  std::unique_ptr<StopToken> stop_;
  bool running_ = false;
};

}  // namespace brennik::gui
