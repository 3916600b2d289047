#pragma once
// What a directory holds, to show that a run left a user's files alone:
// every entry's name, type, mode, size and contents.
#include <filesystem>
#include <map>
#include <string>

namespace reliability {

struct EntryState {
  std::filesystem::file_type type{};
  std::filesystem::perms mode{};
  std::string contents;  // regular files only
  bool operator==(const EntryState&) const = default;
};

using DirectorySnapshot = std::map<std::string, EntryState>;  // by path relative to the root

DirectorySnapshot Snapshot(const std::filesystem::path& root);

// One line per difference ("added x", "removed y", "changed z"); empty when equal.
std::string Differences(const DirectorySnapshot& before, const DirectorySnapshot& after);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& contents);

}  // namespace reliability
