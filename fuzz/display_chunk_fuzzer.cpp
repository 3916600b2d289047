// The display answer as one chunk attempt sees it: any answer text, arriving
// in any pieces, for any start address. Whatever comes, the attempt must end,
// touch no image byte outside the chunk, and a verification against what a
// read stored from the same answer must agree with that read.
//
// Input: flags byte (bit 0 EEPROM, bit 1 answer line by line, bit 2 a short
// chunk), start address (2 bytes, high first), top (2 bytes), then for a
// short chunk its line count (1 byte), then the answer text.
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <string>

#include "fuzz/answer_port.h"
#include "fuzz/capture_console.h"
#include "fuzz/fuzz_input.h"
#include "vestral/core/readback.h"

namespace {

using vestral::HexImages;
using vestral::Memory;

constexpr std::uint8_t Canary = 0xA5;

struct Attempt {
  bool ok = false;
  std::string console;
  std::string wire;
};

Attempt attempt(std::string_view answer, bool byLine, Memory memory, unsigned start, unsigned count,
                HexImages& images, bool verify) {
  vestral::StopSignal stop;
  fuzz::AnswerPort port(fuzz::answerPieces(answer, byLine), stop);
  fuzz::CaptureConsole console;
  vestral::IspLink link(port, console, stop, vestral::PortSettings{"fuzz", 9600});
  Attempt result;
  result.ok = vestral::ReadChunk(link, console, memory, start, count, images, verify);
  result.console = console.text();
  result.wire = port.wire();
  return result;
}

// Compared range by range with memcmp: a byte loop over 64 KB per input
// was most of the run time.
template <std::size_t N>
void requireOutsideUntouched(const std::array<std::uint8_t, N>& image, long first, long last) {
  static const std::array<std::uint8_t, N> Canaries = [] {
    std::array<std::uint8_t, N> bytes{};
    bytes.fill(Canary);
    return bytes;
  }();
  const auto size = static_cast<long>(N);
  const long below = std::clamp(first, 0L, size);
  const long above = std::clamp(last + 1, below, size);
  fuzz::require(std::memcmp(image.data(), Canaries.data(), static_cast<std::size_t>(below)) == 0 &&
                    std::memcmp(image.data() + above, Canaries.data(), static_cast<std::size_t>(size - above)) == 0,
                "no byte stored outside the chunk");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  const std::uint8_t flags = input.byte();
  const Memory memory = (flags & 1) != 0 ? Memory::Eeprom : Memory::Flash;
  const bool byLine = (flags & 2) != 0;
  const unsigned start = input.word();
  const unsigned topWord = input.word();
  const unsigned count = (flags & 4) != 0 ? vestral::DisplayLineBytes * (input.byte() % 33u) : vestral::ChunkSize;
  const std::string_view answer = input.rest();

  const std::size_t memorySize = memory == Memory::Flash ? vestral::FlashSize : vestral::EepromSize;
  const auto top = static_cast<std::int32_t>(topWord % memorySize);

  HexImages images;
  images.flash.fill(Canary);
  images.eeprom.fill(Canary);
  images.flashTop = memory == Memory::Flash ? top : -1;
  images.eepromTop = memory == Memory::Eeprom ? top : -1;

  const Attempt read = attempt(answer, byLine, memory, start, count, images, false);
  fuzz::require(read.wire == vestral::displayRequest(memory, start, count), "one display request per attempt");
  fuzz::require(read.console.empty(), "a read reports nothing itself");
  const long last = std::min<long>(top, static_cast<long>(start) + static_cast<long>(count) - 1);
  if (memory == Memory::Flash) {
    requireOutsideUntouched(images.flash, start, last);
    requireOutsideUntouched(images.eeprom, 1, 0);
  } else {
    requireOutsideUntouched(images.eeprom, start, last);
    requireOutsideUntouched(images.flash, 1, 0);
  }

  const HexImages stored = images;
  const Attempt verify = attempt(answer, byLine, memory, start, count, images, true);
  fuzz::require(verify.ok == read.ok, "verifying what a read stored agrees with the read");
  fuzz::require(verify.console.find("Verify error") == std::string::npos, "no byte differs from what was read");
  fuzz::require(images.flash == stored.flash && images.eeprom == stored.eeprom, "a verification changes no image");
  return 0;
}
