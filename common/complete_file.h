#pragma once
// Writes a user's file so that it is either complete or absent, whatever ends
// the run: the data goes to a file without a name (or, where the file system
// cannot make one, a hidden sibling) in the target's folder, is synced, and
// only then gets the user's name. Both tools write every user file through it.
// A hidden sibling is named as common/hidden_sibling says, and opening a file
// removes the stale siblings a killed save left in its folder.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace chiptools {

class CompleteFileError : public std::runtime_error {
 public:
  CompleteFileError(const std::string& what, int error) : std::runtime_error(what), error_(error) {}
  int error() const { return error_; }  // errno of the failed call
  bool alreadyExists() const;

 private:
  int error_;
};

class CompleteFile {
 public:
  enum class Mode {
    // A new file: refused if the name is taken now, and never put over a
    // file that appears under the name while we write.
    CreateNew,
    // Over the old file, atomically: the complete new file is renamed over
    // it. A symbolic link is followed to its final target (the link stays a
    // link); the target keeps its mode and, where permitted, its owner. A
    // target with several hard links is split from them: only the given name
    // gets the new data, the other names keep the old contents (a copy in
    // place would leave every name torn by a full disk or a kill midway).
    // A target that exists but is not a regular file is refused.
    Replace,
  };
  // Where the unfinished data lives. Tests force the hidden sibling to cover
  // file systems without unnamed files.
  enum class Staging { Unnamed, HiddenSibling };

  // Throws CompleteFileError when the file cannot be started.
  static CompleteFile open(const std::string& path, Mode mode, Staging staging = Staging::Unnamed);

  CompleteFile(CompleteFile&& other) noexcept;
  CompleteFile& operator=(CompleteFile&& other) noexcept;
  CompleteFile(const CompleteFile&) = delete;
  CompleteFile& operator=(const CompleteFile&) = delete;
  // Not committed: nothing stays under any name.
  ~CompleteFile();

  // False when the data could not be written whole (errno in lastError());
  // a file with a failed write is never committed. Small writes are
  // gathered and go out a buffer at a time, so a failure may show on a
  // later write or at commit().
  bool write(std::span<const std::uint8_t> data);
  bool write(std::string_view text);
  int lastError() const { return lastError_; }

  // Syncs the data and gives it the name. Throws CompleteFileError (for
  // CreateNew, alreadyExists() when the name was taken meanwhile).
  void commit();

  // After open(): the line a front end shows when a Replace splits the
  // target from its other hard links, "" when it does not.
  std::string splitLinksLine() const;
  // The other hard links that line speaks of (0: none), for a front end
  // that says it in its own words.
  unsigned long splitLinks() const;

  // The name the user asked for.
  const std::string& path() const { return path_; }

 private:
  CompleteFile() = default;
  void discard() noexcept;
  // Writes out what the buffer holds; false (and failed_) on an error.
  bool flush();
  void linkUnnamedAs(const std::string& name);
  void replaceTarget();

  std::string path_;      // as given
  std::string target_;    // where the data ends up (the link's final target for Replace)
  std::string sibling_;   // the hidden sibling's name, when there is one
  Mode mode_ = Mode::CreateNew;
  int fd_ = -1;
  std::vector<std::uint8_t> buffer_;  // gathered small writes
  int lastError_ = 0;
  bool failed_ = false;
  bool committed_ = false;
  bool targetExisted_ = false;
  unsigned targetMode_ = 0;
  unsigned targetOwner_ = 0;
  unsigned targetGroup_ = 0;
  unsigned long targetLinks_ = 0;
};

}  // namespace chiptools
