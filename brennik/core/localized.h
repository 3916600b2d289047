#pragma once
// Brennik's texts are written in Russian in the code. The message catalogue
// (po/) gives them in the user's language; with no catalogue for it (the C
// locale, any language but English) a text is shown exactly as written.
//
// A text with values in it keeps them as %1, %2, … so that a translation can
// put them where its language wants them: fill(localized("…%1…"), {value}).
#include <initializer_list>
#include <string>
#include <string_view>

namespace brennik {

// The catalogue's name: share/locale/<language>/LC_MESSAGES/brennik.mo.
inline constexpr const char* TextDomain = "brennik";

// `russian` in the user's language.
const char* localized(const char* russian);

// A text kept in a constant: marked for the catalogue where it is written,
// looked up each time it is shown (the language is chosen after start-up).
class Text {
 public:
  constexpr explicit Text(const char* russian) : russian_(russian) {}
  operator const char*() const { return localized(russian_); }  // NOLINT: shown where a C string is
  std::string str() const { return localized(russian_); }
  // The text as written, for matching what a Russian log said.
  constexpr const char* russian() const { return russian_; }

 private:
  const char* russian_;
};

// `pattern` with %1…%9 replaced by the values in order; "%%" is one "%", any
// other "%" stays as it is.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// "ru" while texts are shown as written, else the catalogue's language ("en").
std::string textLanguage();

}  // namespace brennik
