#pragma once
// The core's Interaction and OperationLog as seen from the worker thread:
// questions are answered by the window's thread while the worker blocks,
// log lines and progress travel as queued signals and keep their order.
#include <optional>
#include <string>

#include <QObject>

#include "brennik/core/interaction.h"
#include "brennik/core/operation_log.h"

namespace brennik::gui {

class OperationRunner;

class WorkerInteraction final : public Interaction {
 public:
  // `windowThreadObject` lives on the window's thread; `dialogs` is called there.
  WorkerInteraction(QObject& windowThreadObject, Interaction& dialogs)
      : context_(windowThreadObject), dialogs_(dialogs) {}

  FailureChoice transferFailed(const std::string& text, const std::string& step) override;
  void fatal(const std::string& text) override;
  void error(const std::string& text) override;
  bool confirm(const std::string& text) override;
  std::optional<std::string> chooseSaveFile() override;
  std::optional<std::string> chooseOpenFile() override;
  bool offersChipChoice() const override { return dialogs_.offersChipChoice(); }
  std::optional<std::string> chooseChip(const std::vector<ChipChoice>& records) override;
  // The answer to the operation's first open-file question, given ahead (a
  // file dropped on the button): that question shows no dialog. Worker thread only.
  void presetOpenFile(std::optional<std::string> name) { preset_ = std::move(name); }

 private:
  template <typename F>
  void onWindowThread(F&& f);

  QObject& context_;
  Interaction& dialogs_;
  std::optional<std::string> preset_;
};

class WorkerLog final : public OperationLog {
 public:
  explicit WorkerLog(OperationRunner& runner) : runner_(runner) {}
  void append(std::string_view line) override;
  void progress(std::string_view step, std::uint64_t done, std::uint64_t total) override;

 private:
  OperationRunner& runner_;
};

}  // namespace brennik::gui
