// The Intel HEX loader: any file must load into the images without touching
// memory outside them, report every refused line, and what it loaded must
// come back unchanged through the transfer records written from it.
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numeric>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "fuzz/scratch_dir.h"
#include "vestral/core/hex_image.h"
#include "vestral/core/transfer_records.h"

namespace {

using vestral::HexImages;

// Records may only raise a top to the end of what they wrote, and nothing
// is written above a top.
bool erasedFrom(const std::uint8_t* begin, const std::uint8_t* end) {
  static const std::array<std::uint8_t, vestral::FlashSize> Erased = [] {
    std::array<std::uint8_t, vestral::FlashSize> bytes{};
    bytes.fill(0xFF);
    return bytes;
  }();
  return std::memcmp(begin, Erased.data(), static_cast<std::size_t>(end - begin)) == 0;
}

void requireTopsBound(const HexImages& images) {
  fuzz::require(images.flashTop >= -1 && images.flashTop < static_cast<std::int32_t>(vestral::FlashSize),
                "flash top inside the image");
  fuzz::require(images.eepromTop >= -1 && images.eepromTop < static_cast<std::int32_t>(vestral::EepromSize),
                "eeprom top inside the image");
  fuzz::require(erasedFrom(images.flash.data() + images.flashTop + 1, images.flash.data() + images.flash.size()),
                "no flash byte written above the top");
  fuzz::require(erasedFrom(images.eeprom.data() + images.eepromTop + 1, images.eeprom.data() + images.eeprom.size()),
                "no eeprom byte written above the top");
}

void requireMessagesNameLines(const vestral::HexLoadResult& result) {
  fuzz::require(result.ok == result.messages.empty(), "a refused line is reported, and only then");
  for (const std::string& message : result.messages) {
    fuzz::require(message.find(" at line ") != std::string::npos && !message.empty() && message.back() == '.',
                  "a refusal names its line");
  }
}

// The file path must see exactly what the text path sees.
void requireFileLoadsAlike(std::string_view text, const HexImages& fromText, const vestral::HexLoadResult& result) {
  const std::string name = (fuzz::scratchDir() / "input.hex").string();
  {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  HexImages fromFile;
  const auto load = vestral::loadHexFile(name, fromFile);
  fuzz::require(load.status == (result.ok ? vestral::HexFileStatus::Loaded : vestral::HexFileStatus::Bad),
                "file status matches the text's");
  fuzz::require(load.messages == result.messages, "file messages match the text's");
  fuzz::require(fromFile.flash == fromText.flash && fromFile.eeprom == fromText.eeprom &&
                    fromFile.flashTop == fromText.flashTop && fromFile.eepromTop == fromText.eepromTop,
                "file images match the text's");
}

// What was loaded, written out as transfer records and loaded again, must be
// the same images; with a checksum record the flash up to it sums to zero.
void requireRoundTrip(const HexImages& loaded, std::size_t inputSize, unsigned mix) {
  HexImages images = loaded;
  vestral::TransferLayout layout;
  layout.recordSize = 1 + static_cast<unsigned>(inputSize % vestral::MaxRecordSize);
  const bool withChecksum = mix % 4 == 0;
  if (withChecksum) layout.crcStopAddress = static_cast<std::int32_t>(mix % (vestral::MaxCrcStopAddress + 1));
  if (mix % 3 == 0) {
    const unsigned v = mix % 256;
    constexpr char Digits[] = "0123456789ABCDEF";
    const unsigned check = (253u - v) & 0xFFu;
    layout.oscillatorRecord = std::string(":01000002") + Digits[v >> 4] + Digits[v & 15] + Digits[check >> 4] +
                              Digits[check & 15] + "\r\n";
  }
  const std::string records = vestral::buildTransferRecords(images, layout);

  HexImages again;
  again.clear();
  const auto reloaded = vestral::loadHexText(records, again);
  fuzz::require(reloaded.ok, "transfer records load without a refusal");
  fuzz::require(again.flash == images.flash && again.eeprom == images.eeprom, "transfer records carry the images");
  fuzz::require(again.eepromTop == images.eepromTop, "transfer records keep the eeprom top");
  if (!withChecksum) {
    fuzz::require(again.flashTop == images.flashTop, "transfer records keep the flash top");
  } else {
    const auto a = static_cast<std::size_t>(layout.crcStopAddress + 1);
    fuzz::require(images.flashTop == static_cast<std::int32_t>(a), "checksum byte becomes the flash top");
    const unsigned sum = std::accumulate(images.flash.begin(), images.flash.begin() + static_cast<long>(a) + 1, 0u);
    fuzz::require(sum % 256 == 0, "flash up to the checksum byte sums to zero");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  HexImages images;
  images.clear();
  const auto result = vestral::loadHexText(text, images);
  requireTopsBound(images);
  requireMessagesNameLines(result);

  unsigned mix = 0;
  for (std::size_t i = 0; i < size && i < 64; ++i) mix = mix * 31 + data[i];
  // The file adds only the reading to the same loader: one input in sixteen.
  if ((mix >> 4) % 16 == 0) requireFileLoadsAlike(text, images, result);
  // Writing and reloading up to 64 KB of records is the slow part: every
  // small image, and one large one in eight.
  if (images.flashTop < 0x1000 || (mix >> 8) % 8 == 0) requireRoundTrip(images, size, mix);
  return 0;
}
