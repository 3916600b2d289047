#pragma once
// Reading the flash or the EEPROM back through the boot loader's display
// command, 512 bytes per request: into the images (read) or against them
// (verify). A chunk that fails is asked for again; five failures in a row
// end the range.
#include "vestral/core/clock.h"
#include "vestral/core/display_chunk.h"
#include "vestral/core/hex_image.h"
#include "vestral/core/isp_link.h"
#include "vestral/core/progress.h"

namespace vestral {

class Console;

constexpr int ChunkAttempts = 5;

struct ReadbackTimeouts {
  Millis flash = link_timeout::FlashDisplay;    // each wait for more answer text
  Millis eeprom = link_timeout::EepromDisplay;
  // Measures each chunk's deadline (displayAnswerDeadline at the port's
  // rate); none: the steady clock. The run passes its own.
  Clock* clock = nullptr;
};

// One attempt at one chunk. True when every line came well formed and, when
// verifying, every byte matched (each differing byte is reported). An
// answer not complete by its deadline fails the attempt.
bool ReadChunk(IspLink& link, Console& console, Memory memory, unsigned start, unsigned count,
               HexImages& images, bool verify, const ReadbackTimeouts& timeouts = {});

// The range from 0 to the memory's top with its heading, progress marks and
// result line. Read mode first sets the top to the memory's end. True when
// every chunk succeeded. An attempt that got nothing at all by its
// deadline ends the range at once; when the range ends on an attempt out of
// time, a line after the result says that the boot loader stopped answering.
// `progress`, when given, hears of every chunk done.
bool ReadOrVerifyRange(IspLink& link, Console& console, Memory memory, HexImages& images, bool verify,
                       const ReadbackTimeouts& timeouts = {}, Progress* progress = nullptr);

// Verify mode: the flash when it holds data, then the EEPROM when it does.
// True when both (as far as asked) verified.
bool VerifyImages(IspLink& link, Console& console, HexImages& images, const ReadbackTimeouts& timeouts = {},
                  Progress* progress = nullptr);

}  // namespace vestral
