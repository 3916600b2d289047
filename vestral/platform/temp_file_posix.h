#pragma once
// Scratch files in the system's temporary directory, hidden and named as
// common/hidden_sibling says.
#include "vestral/core/temp_file.h"

namespace vestral {

class PosixTempFiles final : public TempFiles {
 public:
  // `directory` empty: the system's temporary directory ($TMPDIR or /tmp).
  explicit PosixTempFiles(std::string directory = {});
  std::unique_ptr<TempFile> create(std::string_view contents) override;

 private:
  std::string directory_;
};

}  // namespace vestral
