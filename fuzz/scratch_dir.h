#pragma once
// A private scratch directory for one fuzzing process, removed at its end.
// Function-local and created on first use: a fuzz target has no other place
// to keep it between inputs.
#include "testsupport/temp_dir.h"

namespace fuzz {

inline const testsupport::TempDir& scratchDir() {
  static const testsupport::TempDir dir;
  return dir;
}

}  // namespace fuzz
