#pragma once
// What `brennik` answers before Qt starts: --version and --help need no
// display, and with no display at all Qt would abort, so the program says so
// in one line instead.
#include <functional>
#include <string>
#include <vector>

namespace brennik::gui {

extern const char* const UsageText;
extern const char* const NoDisplayText;

enum class EarlyAnswer { Run, Version, Help, NoDisplay };

// args: the parameters after the program name. environment: getenv's lookup
// (nullptr for an unset name).
EarlyAnswer earlyAnswer(const std::vector<std::string>& args,
                        const std::function<const char*(const char*)>& environment);

}  // namespace brennik::gui
