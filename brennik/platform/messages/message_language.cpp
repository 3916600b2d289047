#include "brennik/platform/messages/message_language.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "brennik/core/localized.h"
#include "brennik/platform/data_files/chip_table_location.h"

namespace brennik::messages {
namespace {

// The locale the environment names for messages, as setlocale would read it.
std::string wantedMessageLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

bool isPlainC(const std::string& locale) { return locale.empty() || locale == "C" || locale == "POSIX"; }

}  // namespace

void useLanguageOfEnvironment(const std::filesystem::path& localeFolder) {
  if (std::setlocale(LC_ALL, "") == nullptr) {
    // gettext takes the language from the locale in use and ignores LANGUAGE
    // under plain C; a locale that is not installed would leave it at C and
    // the texts in Russian whatever the user asked for. C.UTF-8 is always
    // there and lets LANGUAGE speak.
    const std::string wanted = wantedMessageLocale();
    if (std::setlocale(LC_ALL, "C.UTF-8") != nullptr && !isPlainC(wanted)) {
      const char* language = std::getenv("LANGUAGE");
      if (language == nullptr || *language == '\0') setenv("LANGUAGE", wanted.c_str(), 1);
    }
  }
  bindtextdomain(TextDomain, localeFolder.c_str());
  // The texts are UTF-8 whatever the locale's code set, as the Russian ones are.
  bind_textdomain_codeset(TextDomain, "UTF-8");
}

std::filesystem::path catalogueFolder() {
  // The data folder the chip table's sample is found in, by the same places.
  const data_files::LookupPlaces places = data_files::CurrentPlaces();
  if (places.programFolder.empty()) return {};
  return (places.programFolder / places.dataFromProgram / "locale").lexically_normal();
}

}  // namespace brennik::messages
