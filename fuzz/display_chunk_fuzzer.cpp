// The display answer as one chunk attempt sees it: any answer text, arriving
// in any pieces, for any start address. Whatever comes, the attempt must end,
// touch no image byte outside the chunk, and a verification against what a
// read stored from the same answer must agree with that read.
//
// Input: flags byte (bit 0 EEPROM, bit 1 answer line by line, bit 2 a short
// chunk), start address (2 bytes, high first), top (2 bytes), then for a
// short chunk its line count (1 byte), then the answer text.
#include <array>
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

template <std::size_t N>
void requireOutsideUntouched(const std::array<std::uint8_t, N>& image, long first, long last) {
  for (long a = 0; a < static_cast<long>(N); ++a) {
    if (a < first || a > last) fuzz::require(image[static_cast<std::size_t>(a)] == Canary, "no byte stored outside the chunk");
  }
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
