#pragma once
// The program-wide fatal end: the box with the closing sentence, then the run
// ends (ProgramEnd, caught by main).
#include <string>

#include "brennik/core/interaction.h"
#include "brennik/core/localized.h"

namespace brennik {

inline constexpr Text FatalClosing = Text("Программа будет аварийно завершена.");

[[noreturn]] void FatalError(Interaction& interaction, const std::string& text);

// An error box for a failed block of the user's file, then the run ends.
[[noreturn]] void FileErrorEnd(Interaction& interaction, const std::string& text);

}  // namespace brennik
