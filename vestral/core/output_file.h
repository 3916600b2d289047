#pragma once
// Saving what a read brought into the user's file. The text goes to a new
// file beside it and is renamed into place once complete, so that a failed
// save never leaves half a file nor destroys the one that was there.
#include <string>
#include <string_view>

namespace vestral {

class OutputFiles {
 public:
  virtual ~OutputFiles() = default;
  // Throws std::runtime_error naming the file when it cannot be saved.
  virtual void save(const std::string& path, std::string_view contents) = 0;
};

}  // namespace vestral
