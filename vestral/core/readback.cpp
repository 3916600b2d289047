#include "vestral/core/readback.h"

#include <cstdio>
#include <string>

#include "vestral/core/console.h"

namespace vestral {
namespace {

struct MemoryTexts {
  const char* verifyHeading;
  const char* verifyDone;
  const char* verifyFailed;
  const char* readHeading;
  const char* readDone;
  const char* readFailed;
};

constexpr MemoryTexts FlashTexts = {
    "Verifying flash contents address range - ", "Flash verification successfully done.",
    "Flash verification failed.", "\r\nReading flash contents address range - ",
    "Flash reading successfully done.", "Flash reading failed."};
constexpr MemoryTexts EepromTexts = {
    "Verifying eeprom contents address range - ", "Eeprom verification successfully done.",
    "Eeprom verification failed.", "\r\nReading eeprom contents address range - ",
    "Eeprom reading successfully done.", "Eeprom reading failed."};

std::int32_t& topOf(HexImages& images, Memory memory) {
  return memory == Memory::Flash ? images.flashTop : images.eepromTop;
}

std::uint8_t* imageOf(HexImages& images, Memory memory) {
  return memory == Memory::Flash ? images.flash.data() : images.eeprom.data();
}

void show(Console& console, std::string_view text) {
  console.write(text);
  console.flush();
}

}  // namespace

bool ReadChunk(IspLink& link, Console& console, Memory memory, unsigned start, unsigned count,
               HexImages& images, bool verify, const ReadbackTimeouts& timeouts) {
  const Millis timeout = memory == Memory::Flash ? timeouts.flash : timeouts.eeprom;
  DisplayCollector collector(start, count);
  link.write(displayRequest(memory, start, count));
  // No limit of its own: the marker behind the chunk, a malformed answer or
  // the stop signal ends the collection.
  for (;;) {
    // Text already waiting is taken at once, and text that comes after this
    // read but before the wait begins still ends the wait.
    if (link.port().countInput() == 0) link.waitForUnread(RxFlag, timeout);
    const auto state = collector.append(link.readAnswer());
    if (link.aborted() || state == DisplayCollector::State::Overflow) return false;
    if (state == DisplayCollector::State::Complete) break;
  }

  const auto parsed =
      parseDisplayChunk(collector.text(), start, count, topOf(images, memory), imageOf(images, memory), verify);
  for (const auto& mismatch : parsed.mismatches) {
    char text[80];
    std::snprintf(text, sizeof text, "\r\nVerify error at address %04X [W - %02X] [R - %02X].", mismatch.address,
                  mismatch.expected, mismatch.actual);
    show(console, text);
  }
  return parsed.wellFormed && parsed.mismatches.empty();
}

bool ReadOrVerifyRange(IspLink& link, Console& console, Memory memory, HexImages& images, bool verify,
                       const ReadbackTimeouts& timeouts, Progress* progress) {
  const MemoryTexts& texts = memory == Memory::Flash ? FlashTexts : EepromTexts;
  std::int32_t& top = topOf(images, memory);
  if (!verify) top = memory == Memory::Flash ? 0xFFFF : 0x7FF;

  char range[40];
  std::snprintf(range, sizeof range, "%04Xh - %04Xh, ", 0u, static_cast<unsigned>(top));
  console.write(std::string(verify ? texts.verifyHeading : texts.readHeading) + range + "please wait.\r\n\n");

  const auto limit = static_cast<unsigned>(top) + ChunkSize - static_cast<unsigned>(top) % ChunkSize;
  const bool flash = memory == Memory::Flash;
  const ProgressStage stage = verify ? (flash ? ProgressStage::VerifyingFlash : ProgressStage::VerifyingEeprom)
                                     : (flash ? ProgressStage::ReadingFlash : ProgressStage::ReadingEeprom);
  ProgressScope shown(progress, stage, limit / ChunkSize, limit);
  unsigned offset = 0;
  int failures = 0;
  while (failures < ChunkAttempts && offset < limit) {
    if (ReadChunk(link, console, memory, offset, ChunkSize, images, verify, timeouts)) {
      offset += ChunkSize;
      failures = 0;
      show(console, "#");
      shown.advance(offset / ChunkSize, offset);
    } else {
      ++failures;
      show(console, "+");
    }
  }
  const bool ok = failures == 0;
  const char* result = verify ? (ok ? texts.verifyDone : texts.verifyFailed) : (ok ? texts.readDone : texts.readFailed);
  show(console, std::string("\r\n\r\n") + result + "\r\n\n");
  return ok;
}

bool VerifyImages(IspLink& link, Console& console, HexImages& images, const ReadbackTimeouts& timeouts,
                  Progress* progress) {
  bool ok = true;
  if (images.flashTop != -1)
    ok = ReadOrVerifyRange(link, console, Memory::Flash, images, true, timeouts, progress) && ok;
  if (images.eepromTop != -1)
    ok = ReadOrVerifyRange(link, console, Memory::Eeprom, images, true, timeouts, progress) && ok;
  return ok;
}

}  // namespace vestral
