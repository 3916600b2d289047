#pragma once
// The system's error texts in the language of the program's own texts: the
// ones users meet (a missing file, no permission, a full disk, …) from the
// program's catalogue, so that they are worded in that language even where
// the C library has no translation; any other as the C library words it.
#include <string>

namespace brennik::messages {

std::string SystemErrorText(int error);

}  // namespace brennik::messages
