/*
 * Records every entry under a directory by its path relative to the root, keeping its type,
 * permission bits and, for regular files, contents; two such records taken before and after a run
 * are compared into one text line per difference. Symbolic links are recorded as links, not
 * followed.
 */
#include "reliability/scratch_dir.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace reliability {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened reads as an empty string, with no error raised.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << contents;
  // The stream state is checked after writing, so an open failure and a failed write both throw.
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

DirectorySnapshot Snapshot(const std::filesystem::path& root) {
  DirectorySnapshot snapshot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // symlink_status describes a link itself, so a changed link target shows as a change.
    const auto status = entry.symlink_status();
    EntryState state{status.type(), status.permissions(), {}};
    if (status.type() == std::filesystem::file_type::regular) state.contents = ReadFile(entry.path());
    snapshot[std::filesystem::relative(entry.path(), root).string()] = std::move(state);
  }
  return snapshot;
}

std::string Differences(const DirectorySnapshot& before, const DirectorySnapshot& after) {
  std::ostringstream text;
  for (const auto& [name, state] : before) {
    const auto found = after.find(name);
    if (found == after.end()) text << "removed " << name << "\n";
    else if (!(found->second == state))
      text << "changed " << name << " (" << state.contents.size() << " -> " << found->second.contents.size()
           << " bytes)\n";
  }
  // This second pass catches names present only afterwards.
  for (const auto& [name, state] : after)
    if (!before.contains(name)) text << "added " << name << " (" << state.contents.size() << " bytes)\n";
  return text.str();
}

}  // namespace reliability
