#pragma once
// Chooses the language of the program's texts from the environment, the way
// gettext does (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG), and binds the
// program's message catalogue. Called once, first thing in main, before any
// thread starts.
#include <filesystem>

namespace brennik::messages {

// Sets the process locale from the environment and binds the catalogue in
// `localeFolder` (…/share/locale). When the locale the environment asks for
// is not installed on this system, C.UTF-8 stands in for it and the language
// it names still chooses the texts.
void useLanguageOfEnvironment(const std::filesystem::path& localeFolder);

// share/locale relative to the running program: <bin>/../share/locale once
// installed, its copy beside the program in the build tree.
std::filesystem::path catalogueFolder();

}  // namespace brennik::messages
