#pragma once
// A table Size is a capacity in kilobits ("64K" is 8 KB): shown with the
// bytes it holds, so nobody has to know that.
#include <string>
#include <string_view>

namespace brennik {

// "64K — 8 KB" with `kilobytes` and `megabytes` as the units ("КБ", "МБ" in
// the window's Russian); the text alone when it is not a known size.
std::string SizeWithBytes(std::string_view sizeText, std::string_view kilobytes, std::string_view megabytes);

}  // namespace brennik
