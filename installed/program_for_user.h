#pragma once
// A program to run as another (unprivileged) user: the build or the stage
// may sit in a folder that user cannot enter (a clone in root's mode-700
// home), so the user gets a copy of its own in a fresh folder, with a check,
// as that user, that the copy can be run from there.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "testsupport/temp_dir.h"

namespace installed {

class ProgramForUser {
 public:
  // Copies `program` for the user; nullopt with `why` filled when the user
  // still cannot run it (a folder above the temporary one is closed).
  static std::optional<ProgramForUser> Make(const std::filesystem::path& program, uid_t uid, gid_t gid,
                                            std::string& why) {
    namespace fs = std::filesystem;
    ProgramForUser made;
    made.folder_ = std::make_shared<testsupport::TempDir>();
    made.path_ = made.folder_->path() / program.filename();
    fs::copy_file(program, made.path_);
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec;
    fs::permissions(made.folder_->path(), open);
    fs::permissions(made.path_, open);
    if (!runnableBy(made.path_, uid, gid)) {
      why = "user " + std::to_string(uid) + " cannot run " + made.path_.string() +
            ": a folder above it is closed to others (set TMPDIR to one that is open)";
      return std::nullopt;
    }
    return made;
  }

  const std::filesystem::path& path() const { return path_; }
  // The folder of the copy, open to every user (a working folder for the run).
  const std::filesystem::path& folder() const { return folder_->path(); }

 private:
  // access() as that user, in a child that drops to it.
  static bool runnableBy(const std::filesystem::path& path, uid_t uid, gid_t gid) {
    const pid_t child = ::fork();
    if (child == 0) {
      const bool dropped = ::setgid(gid) == 0 && ::setuid(uid) == 0;
      ::_exit(dropped && ::access(path.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::shared_ptr<testsupport::TempDir> folder_;
  std::filesystem::path path_;
};

}  // namespace installed
