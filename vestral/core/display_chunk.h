#pragma once
// One 512-byte display chunk: the request that asks the boot loader for it,
// the collector that gathers the answer until the next line's address marker
// shows up, and the parser that reads the 16-byte lines of the answer.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestral {

enum class Memory { Flash, Eeprom };

constexpr unsigned ChunkSize = 512;
constexpr unsigned DisplayLineBytes = 16;
// "AAAA=" + 32 hex digits + CR LF
constexpr std::size_t DisplayLineLength = 39;

// ":05000004" start, end, selector, checksum, CR LF; end is start + count to
// 16 bits, so the last flash chunk asks for FE00h to 0000h.
std::string displayRequest(Memory memory, unsigned start, unsigned count);

// "%.4X=": where the answer line for an address begins.
std::string addressMarker(unsigned address);

// How long the whole answer to one display request may take at the rate:
// four times its wire time (the echoed request, the chunk's lines, the line
// behind them; ten bits a character) and two seconds for the loader to
// start and an adapter to hand it on: 2.46 s at 115200 Bd, 7.45 s at 9600.
// A loader that has gone silent is given up on after this, instead of being
// waited for until Ctrl-C.
std::chrono::milliseconds displayAnswerDeadline(unsigned count, unsigned baudRate);

class DisplayCollector {
 public:
  enum class State { Collecting, Complete, Overflow };

  DisplayCollector(unsigned start, unsigned count);
  // Adds answer text. Complete once the marker of the address behind the
  // chunk has arrived; Overflow when more text came than the chunk's answer
  // can hold before that marker.
  State append(std::string_view piece);
  State state() const { return state_; }
  std::string_view text() const { return text_; }
  std::size_t capacity() const { return capacity_; }

 private:
  std::string endMarker_;
  std::size_t capacity_;
  std::string text_;
  State state_ = State::Collecting;
};

struct VerifyMismatch {
  unsigned address;
  std::uint8_t expected;  // the image
  std::uint8_t actual;    // the chip
};

struct ChunkParse {
  bool wellFormed = false;  // start marker found and every line complete
  std::vector<VerifyMismatch> mismatches;
};

// Parses the chunk's lines from the start marker on. Addresses above `top`
// are not looked at. Read mode stores the bytes into `image`; verify mode
// compares them with it.
ChunkParse parseDisplayChunk(std::string_view collected, unsigned start, unsigned count,
                             std::int32_t top, std::uint8_t* image, bool verify);

}  // namespace vestral
