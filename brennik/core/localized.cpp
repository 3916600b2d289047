/*
 * Looks texts up in the message catalogue, fills %1…%9 placeholders, and reads the catalogue's
 * language from its header; textLanguage falls back to "ru" when there is no header or no Language
 * field.
 */
#include "brennik/core/localized.h"

#include <libintl.h>

namespace brennik {

const char* localized(const char* russian) {
  // The empty text names the catalogue's header, never a text of ours.
  if (russian == nullptr || *russian == '\0') return "";
  return dgettext(TextDomain, russian);
}

// Scans once, left to right. A placeholder with no matching value (such as %3 with two values) or
// a lone trailing % is copied as written. Example: "%2 из %1" with {"5","9"} gives "9 из 5".
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      const char next = pattern[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (next >= '1' && next <= '9') {
        const auto index = static_cast<std::size_t>(next - '1');
        if (index < values.size()) {
          out += *(values.begin() + index);
          ++i;
          continue;
        }
      }
    }
    out += c;
  }
  return out;
}

std::string textLanguage() {
  // A bound catalogue answers the empty text with its header.
  const std::string_view header = dgettext(TextDomain, "");
  const std::string_view key = "Language: ";
  const auto at = header.find(key);
  if (at == std::string_view::npos) return "ru";
  const auto begin = at + key.size();
  const auto end = header.find('\n', begin);
  const std::string_view language = header.substr(begin, end == std::string_view::npos ? end : end - begin);
  return language.empty() ? "ru" : std::string(language);
}

}  // namespace brennik
