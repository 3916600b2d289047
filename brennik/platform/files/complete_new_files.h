#pragma once
// New user files through chiptools::CompleteFile: nothing under the user's
// name until the last record is synced, and never over a file that appeared
// meanwhile.
#include <memory>
#include <string>

#include "brennik/core/user_files.h"

namespace brennik::files {

class CompleteNewFiles final : public NewFiles {
 public:
  // Why a file's data could not be written or named, for the user.
  struct Failure {
    std::string path;
    int error = 0;  // errno
  };

  Created CreateNew(const std::string& name) override;
  // The last failure of a file made here; error 0 when none failed.
  Failure lastFailure() const { return *lastFailure_; }

 private:
  // Shared with the files, which may outlive this object.
  std::shared_ptr<Failure> lastFailure_ = std::make_shared<Failure>();
};

}  // namespace brennik::files
