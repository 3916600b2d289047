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

// A new file of the user's (a read's output), complete or absent: filled
// without a name and given its name only when complete. Destroyed before
// that, it leaves nothing under any name.
class NewFile {
 public:
  virtual ~NewFile() = default;
  // False when the record was not written whole.
  virtual bool WriteRecord(std::span<const std::uint8_t> record) = 0;
  enum class Named {
    Done,
    AlreadyExists,  // a file appeared under the name meanwhile; it is kept
    Failed,         // the data could not be synced or named
  };
  virtual Named Commit() = 0;
};

// Makes new files; the platform layer behind it holds the OS calls.
class NewFiles {
 public:
  virtual ~NewFiles() = default;
  struct Created {
    std::unique_ptr<NewFile> file;  // null when refused
    bool alreadyExists = false;     // refused because the name is taken
  };
  virtual Created CreateNew(const std::string& name) = 0;
};

class InputFile {
 public:
  static std::optional<InputFile> Open(const std::string& name);
  // False when the record could not be read whole.
  bool ReadRecord(std::span<std::uint8_t> record);
  // Reads what there is, up to the record's size; the bytes read.
  std::size_t ReadUpTo(std::span<std::uint8_t> record);
  void Close() { file_.reset(); }

 private:
  explicit InputFile(detail::FileHandle file) : file_(std::move(file)) {}
  detail::FileHandle file_;
};

}  // namespace brennik
