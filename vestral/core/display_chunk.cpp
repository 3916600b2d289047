/*
 * Builds the display request for one chunk, gathers the boot loader's answer and reads it back
 * into an image. A caller sends displayRequest, feeds each received piece to a DisplayCollector
 * built with the same start and count until it reports Complete or Overflow, and bounds that wait
 * with displayAnswerDeadline. It then passes the collector's text to parseDisplayChunk with the
 * same start and count, either to fill the image or to compare against it.
 */
#include "vestral/core/display_chunk.h"

#include <cstdio>

#include "vestral/core/hex_image.h"

namespace vestral {
namespace {

// Request bytes beside the addresses: count 05h, type 04h, the selector.
constexpr unsigned FlashChecksumBase = 0x09;
constexpr unsigned EepromChecksumBase = 0x0C;

// The answer lines plus room for the echoed request and the line after the chunk.
std::size_t collectorCapacity(unsigned count) {
  // Each byte takes two hex digits and each 16-byte line adds 7 more characters. For 512 bytes:
  // 1024 + 224 + 1000 = 2248.
  return 2 * std::size_t{count} + 7 * std::size_t{count / DisplayLineBytes} + 1000;
}

}  // namespace

std::string displayRequest(Memory memory, unsigned start, unsigned count) {
  start &= 0xFFFF;
  const unsigned end = (start + count) & 0xFFFF;
  const unsigned base = memory == Memory::Flash ? FlashChecksumBase : EepromChecksumBase;
  // The checksum is the two's complement of the byte sum. For flash at start 0000h and count 512,
  // end is 0200h: 00 + 00 + 00 + 02 + 09 = 0Bh, so the checksum is F5h.
  const unsigned checksum =
      (0x100 - (((start & 0xFF) + (start >> 8) + (end & 0xFF) + (end >> 8) + base) & 0xFF)) & 0xFF;
  char text[32];
  std::snprintf(text, sizeof text, ":05000004%04X%04X%s%02X\r\n", start, end,
                memory == Memory::Flash ? "00" : "03", checksum);
  return text;
}

std::string addressMarker(unsigned address) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X=", address & 0xFFFF);
  return text;
}

std::chrono::milliseconds displayAnswerDeadline(unsigned count, unsigned baudRate) {
  constexpr std::size_t RequestEcho = 21;  // ":05000004" + 10 digits + CR LF
  const std::size_t characters = RequestEcho + (count / DisplayLineBytes + 1) * DisplayLineLength;
  // A baud rate of 0 is treated as 1 so the division below cannot divide by zero.
  const std::size_t rate = baudRate == 0 ? 1 : baudRate;
  const std::size_t wireMillis = (characters * 10 * 1000 + rate - 1) / rate;
  return std::chrono::milliseconds(static_cast<long long>(4 * wireMillis) + 2000);
}

DisplayCollector::DisplayCollector(unsigned start, unsigned count)
    : endMarker_(addressMarker((start + count) & 0xFFFF)), capacity_(collectorCapacity(count)) {
  text_.reserve(capacity_);
}

DisplayCollector::State DisplayCollector::append(std::string_view piece) {
  if (state_ != State::Collecting) return state_;
  // Only the new text and the marker's length before it can hold a new match.
  const std::size_t from = text_.size() >= endMarker_.size() ? text_.size() - endMarker_.size() + 1 : 0;
  text_.append(piece);
  const std::size_t at = text_.find(endMarker_, from);
  // A marker that ends past the capacity does not count. The text then overflows, or keeps
  // collecting if it is still within capacity.
  if (at != std::string::npos && at + endMarker_.size() <= capacity_) {
    state_ = State::Complete;
  } else if (text_.size() > capacity_) {
    state_ = State::Overflow;
  }
  return state_;
}

ChunkParse parseDisplayChunk(std::string_view collected, unsigned start, unsigned count,
                             std::int32_t top, std::uint8_t* image, bool verify) {
  ChunkParse result;
  std::size_t line = collected.find(addressMarker(start));
  if (line == std::string_view::npos) return result;

  long address = start;
  // Only whole 16-byte lines are read; any remainder of count below 16 is ignored. Each line is
  // DisplayLineLength characters and must end in '\n', or the chunk is left not well formed.
  for (unsigned lines = count / DisplayLineBytes; lines > 0; --lines, line += DisplayLineLength) {
    if (line + DisplayLineLength > collected.size() || collected[line + DisplayLineLength - 1] != '\n') {
      return result;
    }
    for (unsigned j = 0; j < DisplayLineBytes; ++j, ++address) {
      // Reaching the image's top ends the parse early but as well formed, so a short image does
      // not need its later lines to be valid.
      if (address > top) {
        result.wellFormed = true;
        return result;
      }
      // Hex digits begin after the 5-character "AAAA=" marker, two per byte.
      const auto value = hexPairValue(collected[line + 5 + 2 * j], collected[line + 6 + 2 * j]);
      if (!value) return result;
      std::uint8_t& cell = image[address];
      if (!verify) {
        cell = *value;
      } else if (cell != *value) {
        // The mismatch stores the image's byte as expected and the chip's byte as actual.
        result.mismatches.push_back({static_cast<unsigned>(address), cell, *value});
      }
    }
  }
  result.wellFormed = true;
  return result;
}

}  // namespace vestral
