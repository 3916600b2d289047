#pragma once
// What a user does when a file they asked for could not be written: the
// file is complete or absent (common/complete_file.h), so nothing was saved,
// and what helps depends on why. One wording for both tools.
#include <string>
#include <string_view>

namespace chiptools {

// "nothing was saved: …" for the errno `error`; `contents` names what the
// file was to hold ("the chip image").
std::string NothingSavedRemedy(int error, std::string_view contents);

}  // namespace chiptools
