#pragma once
// The user's chip image files, moved in 4096-byte records.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace brennik {

// Size in bytes of the named ordinary file; -1 when there is none (a
// directory, a device or a hidden dot-file counts as none).
std::int64_t FileSizeByName(const std::string& name);

namespace detail {
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;
}  // namespace detail

class OutputFile {
 public:
  // Creates the file only if no file of that name exists (never overwrites).
  static std::optional<OutputFile> CreateNew(const std::string& name);
  // False when the record was not written whole.
  bool WriteRecord(std::span<const std::uint8_t> record);
  // Flushes and closes; false when that failed.
  bool Close();

 private:
  explicit OutputFile(detail::FileHandle file) : file_(std::move(file)) {}
  detail::FileHandle file_;
};

class InputFile {
 public:
  static std::optional<InputFile> Open(const std::string& name);
  // False when the record could not be read whole.
  bool ReadRecord(std::span<std::uint8_t> record);
  void Close() { file_.reset(); }

 private:
  explicit InputFile(detail::FileHandle file) : file_(std::move(file)) {}
  detail::FileHandle file_;
};

}  // namespace brennik
