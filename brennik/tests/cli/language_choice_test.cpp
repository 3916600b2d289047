// The language chosen from the environment as the desktops set it: Russian,
// the texts' own language, wherever a list names it before English.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "brennik/platform/messages/message_language.h"

namespace {

struct Case {
  std::map<std::string, std::string> environment;
  const char* language;
};

TEST(LanguageChoice, TheFirstKnownLanguageOfTheListElseTheLocale) {
  const Case cases[] = {
      // The usual settings of Russian and Ukrainian desktops.
      {{{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "ru:en"}}, "ru"},
      {{{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "ru_RU:ru:en_US:en"}}, "ru"},
      {{{"LANG", "uk_UA.UTF-8"}, {"LANGUAGE", "uk:ru:en"}}, "ru"},
      {{{"LANG", "uk_UA.UTF-8"}, {"LANGUAGE", "uk:en"}}, "en"},
      {{{"LANG", "ru_RU.UTF-8"}, {"LANGUAGE", "en_GB:ru"}}, "en"},
      {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de:en"}}, "en"},
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "de:fr"}}, "ru"},  // no entry known: the texts as written, as gettext does
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", ""}}, "en"},       // empty: the locale speaks
      {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "::en"}}, "en"},
      // Without LANGUAGE: LC_ALL, then LC_MESSAGES, then LANG.
      {{{"LC_ALL", "en_US.UTF-8"}}, "en"},
      {{{"LC_MESSAGES", "en_GB.UTF-8@euro"}, {"LANG", "ru_RU.UTF-8"}}, "en"},
      {{{"LC_ALL", "ru_RU.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, "ru"},
      {{{"LANG", "de_DE.UTF-8"}}, "ru"},
      {{{"LC_ALL", "C.UTF-8"}}, "ru"},
      {{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "en"}}, "en"},
      // The plain C locale ignores LANGUAGE.
      {{{"LC_ALL", "C"}, {"LANGUAGE", "en"}}, "ru"},
      {{{"LANGUAGE", "en"}}, "ru"},
      {{}, "ru"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& [name, value] : c.environment) shown += name + "=" + value + " ";
    const auto lookup = [&c](const char* name) -> const char* {
      const auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(brennik::messages::chosenLanguage(lookup), c.language) << shown;
  }
}

}  // namespace
