#pragma once
// The one name both tools give a file they keep hidden while writing it:
//   .NAME.chiptools-PID-RANDOM.part
// beside the user's NAME (RANDOM: 16 hex digits). The writer's pid in the
// name lets a later save tell the leftover of a run that was killed from the
// file of a run still writing, and the exact pattern keeps every file we did
// not make out of reach of the clean-up.
#include <chrono>
#include <string>
#include <vector>

namespace chiptools {

// A leftover older than this is stale even if a process with its pid lives
// (pids are reused); no save of ours stays unfinished that long.
inline constexpr std::chrono::hours HiddenSiblingMaxAge{24 * 7};

// A fresh hidden name in `folder` for a file that will become `name`
// (a bare file name), made by this process.
std::string hiddenSiblingName(const std::string& folder, const std::string& name);

// The writer's pid when `fileName` (a bare name) has exactly our pattern, else 0.
long hiddenSiblingWriter(const std::string& fileName);

// Removes the stale hidden siblings in `folder`: regular files of ours
// (the exact pattern, owned by this user) whose writer is gone or that are
// older than HiddenSiblingMaxAge. Nothing else is touched; a leftover that
// cannot be removed is left (it harms nothing). Returns the names removed.
std::vector<std::string> removeStaleHiddenSiblings(const std::string& folder);

}  // namespace chiptools
