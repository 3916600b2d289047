/*
 * Reads back or verifies the chip's flash or EEPROM in fixed-size chunks over the ISP link. For
 * each chunk it sends a display request, collects the answer until it is complete, malformed,
 * aborted or past its deadline, and then parses it into the image or compares it with the image.
 * The range loop retries a failing chunk, prints "#" or "+" per attempt, feeds the progress
 * observer and reports the result. When the loader has gone quiet, it also prints a hint about the
 * cable and power.
 */
#include "vestral/core/readback.h"

#include <algorithm>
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

// Returns a reference, so ReadOrVerifyRange can set the top of a full read directly in the images.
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

// OutOfTime: some answer came, but not all of it by the deadline. Silent:
// nothing at all came, not even the echo of the request.
enum class ChunkOutcome { Done, Failed, OutOfTime, Silent };

ChunkOutcome readChunk(IspLink& link, Console& console, Memory memory, unsigned start, unsigned count,
                       HexImages& images, bool verify, const ReadbackTimeouts& timeouts) {
  // This per-memory timeout bounds each single wait; the deadline below bounds the whole chunk.
  const Millis timeout = memory == Memory::Flash ? timeouts.flash : timeouts.eeprom;
  SteadyClock steady;
  // The steady clock is used when the caller supplies none.
  Clock& clock = timeouts.clock != nullptr ? *timeouts.clock : steady;
  DisplayCollector collector(start, count);
  link.write(displayRequest(memory, start, count));
  // The marker behind the chunk, a malformed answer, the stop signal or the
  // chunk's deadline ends the collection.
  const Millis deadline = clock.now() + displayAnswerDeadline(count, link.portSettings().baudRate);
  for (;;) {
    const Millis left = deadline - clock.now();
    // Text already waiting is taken at once, and text that comes after this
    // read but before the wait begins still ends the wait.
    if (left > Millis{0} && link.port().countInput() == 0) link.waitForUnread(RxFlag, std::min(timeout, left));
    const auto state = collector.append(link.readAnswer());
    // An abort or an answer longer than the chunk fails it at once, without waiting out the
    // deadline.
    if (link.aborted() || state == DisplayCollector::State::Overflow) return ChunkOutcome::Failed;
    if (state == DisplayCollector::State::Complete) break;
    // Past the deadline, an empty collection means not even the echo came, which the range loop
    // treats as a loader that has gone.
    if (clock.now() >= deadline) return collector.text().empty() ? ChunkOutcome::Silent : ChunkOutcome::OutOfTime;
  }

  const auto parsed =
      parseDisplayChunk(collector.text(), start, count, topOf(images, memory), imageOf(images, memory), verify);
  for (const auto& mismatch : parsed.mismatches) {
    char text[80];
    std::snprintf(text, sizeof text, "\r\nVerify error at address %04X [W - %02X] [R - %02X].", mismatch.address,
                  mismatch.expected, mismatch.actual);
    show(console, text);
  }
  // A chunk counts as done only when its text parsed cleanly and, when verifying, matched byte for
  // byte.
  return parsed.wellFormed && parsed.mismatches.empty() ? ChunkOutcome::Done : ChunkOutcome::Failed;
}

// Said after the failure result when the boot loader went silent.
std::string silenceText(unsigned start, unsigned count, Millis deadline) {
  char text[200];
  std::snprintf(text, sizeof text,
                "The boot loader stopped answering: no complete answer for %04Xh - %04Xh came within %.2f s."
                " Check the cable and the chip's power, then run vestral again.\n",
                start, (start + count - 1) & 0xFFFF, static_cast<double>(deadline.count()) / 1000.0);
  return text;
}

}  // namespace

bool ReadChunk(IspLink& link, Console& console, Memory memory, unsigned start, unsigned count,
               HexImages& images, bool verify, const ReadbackTimeouts& timeouts) {
  return readChunk(link, console, memory, start, count, images, verify, timeouts) == ChunkOutcome::Done;
}

bool ReadOrVerifyRange(IspLink& link, Console& console, Memory memory, HexImages& images, bool verify,
                       const ReadbackTimeouts& timeouts, Progress* progress) {
  const MemoryTexts& texts = memory == Memory::Flash ? FlashTexts : EepromTexts;
  std::int32_t& top = topOf(images, memory);
  // A read covers the whole memory; a verify keeps the top that the loaded image set.
  if (!verify) top = memory == Memory::Flash ? 0xFFFF : 0x7FF;

  char range[40];
  std::snprintf(range, sizeof range, "%04Xh - %04Xh, ", 0u, static_cast<unsigned>(top));
  console.write(std::string(verify ? texts.verifyHeading : texts.readHeading) + range + "please wait.\r\n\n");

  // The end of the chunk that holds top. With a chunk size of 32, a top of 7FFh gives 7FFh + 32 −
  // 31 = 800h, and a top of 100h gives 120h.
  const auto limit = static_cast<unsigned>(top) + ChunkSize - static_cast<unsigned>(top) % ChunkSize;
  const bool flash = memory == Memory::Flash;
  const ProgressStage stage = verify ? (flash ? ProgressStage::VerifyingFlash : ProgressStage::VerifyingEeprom)
                                     : (flash ? ProgressStage::ReadingFlash : ProgressStage::ReadingEeprom);
  ProgressScope shown(progress, stage, limit / ChunkSize, limit);
  unsigned offset = 0;
  int failures = 0;
  ChunkOutcome outcome = ChunkOutcome::Done;
  // Failures count consecutive tries of the same chunk and reset after each success, so
  // ChunkAttempts bounds retries per chunk, not per range.
  while (failures < ChunkAttempts && offset < limit) {
    outcome = readChunk(link, console, memory, offset, ChunkSize, images, verify, timeouts);
    if (outcome == ChunkOutcome::Done) {
      offset += ChunkSize;
      failures = 0;
      show(console, "#");
      shown.advance(offset / ChunkSize, offset);
    } else {
      ++failures;
      show(console, "+");
      // A loader that does not even echo the request is gone: asking again
      // would only wait out more deadlines.
      if (outcome == ChunkOutcome::Silent) break;
    }
  }
  // failures is zero only when the last chunk tried succeeded, which is when the loop reached
  // limit.
  const bool ok = failures == 0;
  const char* result = verify ? (ok ? texts.verifyDone : texts.verifyFailed) : (ok ? texts.readDone : texts.readFailed);
  show(console, std::string("\r\n\r\n") + result + "\r\n\n");
  // offset is still the start of the chunk that failed, so the hint names that range.
  if (!ok && (outcome == ChunkOutcome::OutOfTime || outcome == ChunkOutcome::Silent) && !link.aborted()) {
    show(console, silenceText(offset, ChunkSize, displayAnswerDeadline(ChunkSize, link.portSettings().baudRate)));
  }
  return ok;
}

// Each memory whose top is not -1 is verified, flash first. The range call comes before "&& ok",
// so the EEPROM is still checked after the flash fails.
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
