#pragma once
// The name a mistyped word most likely meant, for "did you mean ...?".
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace chiptools {

// The one name that `word` starts (and no other name does), else the name
// nearest by edit distance (a swap of two neighbours counts as one edit)
// when it is at most two edits and less than half the word away; nullopt
// when none is near or two are equally near.
std::optional<std::string> ClosestName(std::string_view word, std::span<const std::string_view> names);

}  // namespace chiptools
