#pragma once
// The new file a read is filling right now. Another thread (a signal watcher)
// may remove it when the run is cut short, so creating the file and recording
// its name happen under one lock, as do removing it and forgetting the name:
// whoever looks sees either no file or one that this session created.
#include <mutex>
#include <optional>
#include <string>

#include "brennik/core/user_files.h"

namespace brennik {

class OutputInProgress {
 public:
  // Creates `name` exclusively (never an existing file) and records it;
  // nullopt when it could not be created. One file at a time.
  std::optional<OutputFile> create(const std::string& name);
  // The file is complete: forget it, it stays.
  void keep();
  // Removes the recorded file, if any, and forgets it; returns its name.
  std::optional<std::string> discard();
  std::optional<std::string> path() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> path_;
};

// Removes the file it was given on destruction unless dismissed: held by a
// read from the file's creation until its last record is written and the
// file closed, so every other way out (a refused command, the run ended at a
// transfer failure, a failed write, any exception) leaves no partial file.
class UnfinishedOutput {
 public:
  explicit UnfinishedOutput(OutputInProgress& files) : files_(files) {}
  ~UnfinishedOutput() {
    if (!dismissed_) files_.discard();
  }
  UnfinishedOutput(const UnfinishedOutput&) = delete;
  UnfinishedOutput& operator=(const UnfinishedOutput&) = delete;
  void dismiss() {
    files_.keep();
    dismissed_ = true;
  }

 private:
  OutputInProgress& files_;
  bool dismissed_ = false;
};

}  // namespace brennik
