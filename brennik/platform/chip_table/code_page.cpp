#include "brennik/platform/chip_table/code_page.h"

#include <iconv.h>

#include <memory>
#include <stdexcept>
#include <type_traits>

#include "brennik/platform/chip_table/paradox_header.h"

namespace brennik::chip_table {
namespace {

struct IconvCloser {
  void operator()(iconv_t cd) const { ::iconv_close(cd); }
};
using Iconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

// The code pages that can hold a chip's Cyrillic name, by their number.
const char* cyrillicCharset(int codePage) {
  switch (codePage) {
    case 866: return "CP866";
    case 855: return "CP855";
    case 1251: return "WINDOWS-1251";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 28595: return "ISO-8859-5";
    default: return nullptr;
  }
}

// One byte through iconv; empty when it stands for no character.
std::string characterOf(iconv_t cd, unsigned char byte) {
  char in = static_cast<char>(byte);
  char out[8];
  char* inPtr = &in;
  char* outPtr = out;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return {};
  return std::string(out, static_cast<std::size_t>(outPtr - out));
}

// The length of the UTF-8 character starting at `at`; 0 when it is not one.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

TableCodePage::TableCodePage(int declared) {
  const char* charset = cyrillicCharset(declared);
  used_ = charset != nullptr ? declared : 1251;
  if (charset == nullptr) charset = cyrillicCharset(used_);
  Iconv cd(::iconv_open("UTF-8", charset));
  if (cd.get() == reinterpret_cast<iconv_t>(-1)) {
    cd.release();
    throw std::runtime_error(std::string("no character conversion from ") + charset);
  }
  for (std::size_t byte = 0; byte < utf8_.size(); ++byte) {
    std::string character = characterOf(cd.get(), static_cast<unsigned char>(byte));
    // NUL ends an alpha field: it cannot be part of a text.
    if (!character.empty() && byte != 0) bytes_.emplace(character, static_cast<unsigned char>(byte));
    utf8_[byte] = character.empty() ? std::string("\xEF\xBF\xBD") : std::move(character);
  }
}

std::string TableCodePage::decode(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) out += utf8_[static_cast<unsigned char>(c)];
  return out;
}

std::optional<std::string> TableCodePage::encode(std::string_view utf8) const {
  std::string out;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = utf8Length(utf8, at);
    if (length == 0) return std::nullopt;
    const auto found = bytes_.find(std::string(utf8.substr(at, length)));
    if (found == bytes_.end()) return std::nullopt;
    out += static_cast<char>(found->second);
    at += length;
  }
  return out;
}

int declaredCodePage(std::span<const unsigned char> header) {
  using namespace paradox_header;
  // Only the longer header of version 5 and later keeps a code page.
  if (header.size() < kCodePage + 2 || header[kFileVersion] < 5) return 0;
  return header[kCodePage] | (header[kCodePage + 1] << 8);
}

}  // namespace brennik::chip_table
