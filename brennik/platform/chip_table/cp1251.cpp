#include "brennik/platform/chip_table/cp1251.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace brennik::chip_table {
namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { ::iconv_close(cd); }
};
using Iconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

Iconv openIconv(const char* to, const char* from) {
  iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("no character conversion from ") + from + " to " + to);
  }
  return Iconv(cd);
}

// Runs one conversion; onInvalid decides what an unconvertible input byte
// becomes (it may throw). Returns the converted text.
template <typename OnInvalid>
std::string convert(const Iconv& cd, std::string_view in, OnInvalid onInvalid) {
  std::string out;
  std::string input(in);
  char* inPtr = input.data();
  size_t inLeft = input.size();
  char buffer[256];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t rc = ::iconv(cd.get(), &inPtr, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (rc == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: one byte that cannot be converted.
      onInvalid(out);
      ++inPtr;
      --inLeft;
      ::iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

}  // namespace

Cp1251Decoder::Cp1251Decoder() {
  Iconv cd = openIconv("UTF-8", "WINDOWS-1251");
  for (std::size_t byte = 0; byte < utf8_.size(); ++byte) {
    const char in = static_cast<char>(byte);
    utf8_[byte] = convert(cd, std::string_view(&in, 1), [](std::string& out) { out += "\xEF\xBF\xBD"; });
  }
}

std::string Cp1251Decoder::operator()(std::string_view cp1251) const {
  std::string out;
  out.reserve(cp1251.size());
  for (const char c : cp1251) out += utf8_[static_cast<unsigned char>(c)];
  return out;
}

std::string utf8ToCp1251(std::string_view utf8) {
  Iconv cd = openIconv("WINDOWS-1251", "UTF-8");
  return convert(cd, utf8, [utf8](std::string&) {
    throw std::runtime_error("text cannot be written in Windows-1251: \"" + std::string(utf8) + "\"");
  });
}

}  // namespace brennik::chip_table
