#pragma once
// Saves a file by writing a sibling made with mkstemp and renaming it over
// the target. The new file keeps the mode of the one it replaces, or gets the
// mode a plain creation would give.
#include "vestral/core/output_file.h"

namespace vestral {

class PosixOutputFiles final : public OutputFiles {
 public:
  void save(const std::string& path, std::string_view contents) override;
};

}  // namespace vestral
