#pragma once
// New user files through chiptools::CompleteFile: nothing under the user's
// name until the last record is synced, and never over a file that appeared
// meanwhile.
#include "brennik/core/user_files.h"

namespace brennik::files {

class CompleteNewFiles final : public NewFiles {
 public:
  Created CreateNew(const std::string& name) override;
};

}  // namespace brennik::files
