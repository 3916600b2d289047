#pragma once
// Chooses the language of the program's texts from the environment, the way
// gettext reads it (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG), and binds the
// program's message catalogue. Called once, first thing in main, before any
// thread starts.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace brennik::messages {

// The environment as the choice reads it: a variable's value, or null.
using Environment = std::function<const char*(const char* name)>;

// "ru" or "en": the language the environment asks for. Russian is the texts'
// own language, so a LANGUAGE list wins with its first entry that is Russian
// or English ("ru:en" is Russian, "uk:ru:en" too, "en_GB:ru" English); with
// no LANGUAGE (or none of its entries known) the locale's language counts.
// The plain C locale ignores LANGUAGE, as gettext does, and stays Russian.
std::string chosenLanguage(const Environment& environment);

// Sets the locale categories the texts need (messages, character type) from
// the environment, leaves numbers in the C locale so that every number
// written (JSON, reports, logs) keeps its decimal point, and binds the
// catalogue in `localeFolder` (…/share/locale) for the chosen language. When
// the locale asked for is not installed, C.UTF-8 stands in for it and the
// language it names still chooses the texts.
void useLanguageOfEnvironment(const std::filesystem::path& localeFolder);

// After a library that sets every category from the environment (Qt's
// application object does): numbers back to the C locale.
void keepNumbersNeutral();

// share/locale relative to the running program: <bin>/../share/locale once
// installed, its copy beside the program in the build tree.
std::filesystem::path catalogueFolder();

}  // namespace brennik::messages
