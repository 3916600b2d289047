#include "brennik/platform/messages/message_language.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <sstream>
#include <string>

#include "brennik/core/localized.h"
#include "brennik/platform/data_files/chip_table_location.h"

namespace brennik::messages {
namespace {

// The locale the environment names for messages, as setlocale would read it.
std::string wantedMessageLocale(const Environment& environment) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = environment(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

bool isPlainC(const std::string& locale) { return locale.empty() || locale == "C" || locale == "POSIX"; }

// "en_GB.UTF-8@euro" -> "en".
std::string languageOf(std::string_view locale) {
  return std::string(locale.substr(0, locale.find_first_of("_.@")));
}

// The languages we have texts in: the code's own and the catalogue's.
bool known(const std::string& language) { return language == "ru" || language == "en"; }

}  // namespace

std::string chosenLanguage(const Environment& environment) {
  const std::string locale = wantedMessageLocale(environment);
  if (isPlainC(locale)) return "ru";
  const char* list = environment("LANGUAGE");
  if (list != nullptr && *list != '\0') {
    std::istringstream entries(list);
    for (std::string entry; std::getline(entries, entry, ':');) {
      if (known(languageOf(entry))) return languageOf(entry);
    }
    // As gettext: a list with no language we have leaves the texts as written.
    return "ru";
  }
  const std::string language = languageOf(locale);
  return known(language) ? language : "ru";
}

void useLanguageOfEnvironment(const std::filesystem::path& localeFolder) {
  const std::string language = chosenLanguage([](const char* name) { return std::getenv(name); });
  // Only what the texts need: numbers keep the C locale's decimal point.
  const bool installed = std::setlocale(LC_CTYPE, "") != nullptr && std::setlocale(LC_MESSAGES, "") != nullptr;
  if (!installed) {
    // gettext ignores LANGUAGE under plain C; C.UTF-8 is always there and
    // lets the language chosen speak.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::setlocale(LC_MESSAGES, "C.UTF-8");
  }
  // gettext would take the first catalogue it has in the list ("ru:en" would
  // give English, since Russian needs none): it is told the one chosen.
  setenv("LANGUAGE", language.c_str(), 1);
  bindtextdomain(TextDomain, localeFolder.c_str());
  // The texts are UTF-8 whatever the locale's code set, as the Russian ones are.
  bind_textdomain_codeset(TextDomain, "UTF-8");
}

void keepNumbersNeutral() { std::setlocale(LC_NUMERIC, "C"); }

std::filesystem::path catalogueFolder() {
  // The data folder the chip table's sample is found in, by the same places.
  const data_files::LookupPlaces places = data_files::CurrentPlaces();
  if (places.programFolder.empty()) return {};
  return (places.programFolder / places.dataFromProgram / "locale").lexically_normal();
}

}  // namespace brennik::messages
