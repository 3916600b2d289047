#pragma once
// Putting a changed table in place of the old one without ever leaving a
// half-written table under its name, and keeping the old one as NAME.bak.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace brennik::chip_table {

// What tells a file apart from one that replaced it or was changed.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Throws ChipTableError when the file cannot be looked at.
FileIdentity fileIdentity(const std::string& path);

// Writes `bytes` to a hidden file beside the table (a symbolic link is
// followed to the real table), with the old file's mode, and syncs it; runs
// `check` on that file's path (it throws to refuse); keeps the old table as
// NAME.bak; then renames the new file over the table. When `expected` is
// given and the table is no longer that file, nothing is changed. On any
// failure the table is left as it was and no hidden file remains. Throws
// ChipTableError.
void replaceTableFile(const std::string& path, std::span<const unsigned char> bytes,
                      const std::function<void(const std::string& writtenPath)>& check,
                      const std::optional<FileIdentity>& expected);

}  // namespace brennik::chip_table
