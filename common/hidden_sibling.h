#pragma once
// The one name both tools give a file they keep hidden while writing it:
//   .NAME.chiptools-HOST-MACHINE-PID-RANDOM.part
// beside the user's NAME. HOST is the host name (letters, digits and '-';
// anything else becomes '_'), MACHINE 16 hex digits that tell this boot of
// this kernel and this pid namespace from any other (a container sharing
// the folder, the same host after a reboot), PID the writer's pid and
// RANDOM 16 hex digits. A later save judges a leftover of its own machine
// by its pid (a killed writer's file goes at once) and one of any other
// machine, where a pid means nothing here (an NFS home shared by two hosts,
// a folder shared with a container), by its age alone. The exact pattern
// keeps every file we did not make out of reach of the clean-up.
// Older versions named it `.NAME.chiptools-PID-RANDOM.part`, with no
// machine: such a leftover is judged by its age alone, as it may come from
// any host.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace chiptools {

// A leftover older than this is stale whoever wrote it (pids are reused,
// hosts go away); no save of ours stays unfinished that long.
inline constexpr std::chrono::hours HiddenSiblingMaxAge{24 * 7};

// Who wrote a hidden sibling, as its name says.
struct HiddenSiblingWriter {
  std::string machine;  // "HOST-MACHINE"; empty for the older pattern
  long pid = 0;
};

// "HOST-MACHINE" of this process, as it goes into the names it makes.
std::string thisHiddenSiblingMachine();

// A fresh hidden name in `folder` for a file that will become `name`
// (a bare file name), made by this process.
std::string hiddenSiblingName(const std::string& folder, const std::string& name);

// The writer when `fileName` (a bare name) has exactly our pattern (either
// form), else nothing.
std::optional<HiddenSiblingWriter> hiddenSiblingWriter(const std::string& fileName);

// Removes the stale hidden siblings in `folder`: regular files of ours
// (the exact pattern, owned by this user) older than HiddenSiblingMaxAge,
// or made on this machine by a writer that is gone. Nothing else is
// touched; a leftover that cannot be removed is left (it harms nothing).
// Returns the names removed.
std::vector<std::string> removeStaleHiddenSiblings(const std::string& folder);

}  // namespace chiptools
