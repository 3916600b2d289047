#pragma once
// A private scratch file for the transfer records: created exclusively in the
// temporary directory, readable by its owner only, removed when the object
// goes (success, abort, failed synchronisation, error).
#include <memory>
#include <string>
#include <string_view>

namespace vestral {

class TempFile {
 public:
  virtual ~TempFile() = default;
  virtual const std::string& path() const = 0;
  // The whole content as it stands on disk. Throws std::runtime_error.
  virtual std::string read() const = 0;
};

class TempFiles {
 public:
  virtual ~TempFiles() = default;
  // Throws std::runtime_error when the file cannot be created or written.
  virtual std::unique_ptr<TempFile> create(std::string_view contents) = 0;
};

}  // namespace vestral
