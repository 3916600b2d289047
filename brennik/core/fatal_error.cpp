/*
 * Shows the user an error box, then throws ProgramEnd with the matching exit code so the run
 * unwinds to main.
 */
#include "brennik/core/fatal_error.h"

#include "brennik/core/exit_codes.h"
#include "brennik/core/program_end.h"

namespace brennik {

void FatalError(Interaction& interaction, const std::string& text) {
  interaction.fatal(text + "\n\r" + FatalClosing.str());
  throw ProgramEnd(exit_code::Fatal, text);
}

void FileErrorEnd(Interaction& interaction, const std::string& text) {
  interaction.error(text);
  throw ProgramEnd(exit_code::FileError, text);
}

}  // namespace brennik
