#pragma once
// The flash and EEPROM images of the T89C51RD2 and the loader that fills them
// from an Intel HEX file (type 00h flash records, type 20h EEPROM records).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vestral {

constexpr std::size_t FlashSize = 0x10000;
constexpr std::size_t EepromSize = 0x800;

struct HexImages {
  std::array<std::uint8_t, FlashSize> flash{};
  std::array<std::uint8_t, EepromSize> eeprom{};
  // Highest address holding data; -1 when the image holds none.
  std::int32_t flashTop = -1;
  std::int32_t eepromTop = -1;

  // Fills both images with FFh, the erased state; the tops stay.
  void clear();
};

// One hex digit, upper or lower case; nullopt for anything else.
std::optional<std::uint8_t> hexDigitValue(char c);
// Two characters, high digit first; nullopt unless both are hex digits.
std::optional<std::uint8_t> hexPairValue(char high, char low);

struct HexLoadResult {
  bool ok = true;
  // One line per refused line, in file order (no line ends).
  std::vector<std::string> messages;
};

// Loads HEX text into the images (which the caller has cleared). Every line
// is checked; a bad line is reported and not applied, and loading goes on so
// that one run names every bad line.
HexLoadResult loadHexText(std::string_view text, HexImages& images);

enum class HexFileStatus { Loaded, Missing, Bad };

struct HexFileLoad {
  HexFileStatus status = HexFileStatus::Loaded;
  std::vector<std::string> messages;
};

// Clears the images, then loads the named file. A file that cannot be read
// although it exists throws std::runtime_error.
HexFileLoad loadHexFile(const std::string& fileName, HexImages& images);

}  // namespace vestral
