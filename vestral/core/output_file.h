#pragma once
// Saving what a read brought into the user's file. The file is prepared
// before the read starts (so that a folder that cannot take it is found
// before the chip is touched) and holds the text under the user's name only
// once it is complete: a read that does not finish leaves the file that was
// there as it was, and nothing new.
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace vestral {

// A save that failed once the read was done: what happened, and a line
// saying what the user can do (said beside the run's output).
class SaveError : public std::runtime_error {
 public:
  SaveError(const std::string& message, std::string hint) : std::runtime_error(message), hint_(std::move(hint)) {}
  const std::string& hint() const noexcept { return hint_; }

 private:
  std::string hint_;
};

// A save under way; nothing appears under the name unless commit() succeeds.
class PendingSave {
 public:
  virtual ~PendingSave() = default;
  // Throws SaveError naming the file when it cannot be saved.
  virtual void commit(std::string_view contents) = 0;
};

class OutputFiles {
 public:
  virtual ~OutputFiles() = default;
  // Throws std::runtime_error naming the file when it cannot be created
  // there (no such folder, no permission, not a regular file).
  virtual std::unique_ptr<PendingSave> prepare(const std::string& path) = 0;
  // prepare + commit.
  void save(const std::string& path, std::string_view contents) { prepare(path)->commit(contents); }
};

}  // namespace vestral
