/*
 * Each member takes the one lock, so creating and recording, or removing and forgetting, happen as
 * one step against a watcher thread.
 */
#include "brennik/core/output_in_progress.h"

#include <filesystem>
#include <system_error>

namespace brennik {

std::optional<OutputFile> OutputInProgress::create(const std::string& name) {
  const std::lock_guard lock(mutex_);
  auto file = OutputFile::CreateNew(name);
  if (file) path_ = name;
  return file;
}

void OutputInProgress::keep() {
  const std::lock_guard lock(mutex_);
  path_.reset();
}

std::optional<std::string> OutputInProgress::discard() {
  const std::lock_guard lock(mutex_);
  std::optional<std::string> removed;
  // Swapping under the lock means only one caller removes the file; a second discard gets nullopt.
  removed.swap(path_);
  if (removed) {
    std::error_code ec;  // already gone is as good as removed
    std::filesystem::remove(*removed, ec);
  }
  return removed;
}

std::optional<std::string> OutputInProgress::path() const {
  const std::lock_guard lock(mutex_);
  return path_;
}

}  // namespace brennik
