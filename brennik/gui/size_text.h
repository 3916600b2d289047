#pragma once
// A table Size as the window shows it: with its bytes, "64K — 8 КБ".
#include <string>

#include "brennik/core/localized.h"
#include "brennik/core/size_with_bytes.h"

namespace brennik::gui {

inline std::string sizeWithBytes(const std::string& sizeText) {
  return SizeWithBytes(sizeText, localized("КБ"), localized("МБ"));
}

}  // namespace brennik::gui
