#pragma once
// Saves a read through the shared complete-or-absent file writer: the text
// goes to a file without a name in the target's folder and takes the name
// only when complete. Over an existing file it writes through a symbolic
// link to its target, keeps the mode (and the owner where permitted) and the
// hard links, and refuses a target that is not a regular file.
#include "vestral/core/output_file.h"

namespace vestral {

class PosixOutputFiles final : public OutputFiles {
 public:
  std::unique_ptr<PendingSave> prepare(const std::string& path) override;
};

}  // namespace vestral
