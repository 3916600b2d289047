// An Intel HEX file as brennik-cli write and verify read it (see
// image_text_check.h for what must hold).
#include "fuzz/image_text_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::checkImageText(data, size, brennik::ReadIntelHex, brennik::WriteIntelHex);
  return 0;
}
