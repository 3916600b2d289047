/*
 * Sizes named files and opens them for binary reading; an InputFile owns its handle, which is
 * closed when it is reset or destroyed.
 */
#include "brennik/core/user_files.h"

#include <filesystem>
#include <system_error>

namespace brennik {

std::int64_t FileSizeByName(const std::string& name) {
  const std::filesystem::path path(name);
  if (path.filename().string().starts_with('.')) return -1;
  std::error_code ec;
  // The error_code form turns a missing or unreadable path into -1 rather than an exception.
  if (!std::filesystem::is_regular_file(path, ec)) return -1;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return -1;
  return static_cast<std::int64_t>(size);
}

std::optional<InputFile> InputFile::Open(const std::string& name) {
  detail::FileHandle file(std::fopen(name.c_str(), "rb"));
  if (!file) return std::nullopt;
  return InputFile(std::move(file));
}

bool InputFile::ReadRecord(std::span<std::uint8_t> record) {
  // A record cut short by the end of the file gives false; after Close() both reads return false
  // or 0.
  return file_ && std::fread(record.data(), 1, record.size(), file_.get()) == record.size();
}

std::size_t InputFile::ReadUpTo(std::span<std::uint8_t> record) {
  return file_ ? std::fread(record.data(), 1, record.size(), file_.get()) : 0;
}

}  // namespace brennik
