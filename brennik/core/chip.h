#pragma once
// The chip last identified: its ID bytes and what the chip table says of it.
#include <cstdint>
#include <string>

namespace brennik {

struct Chip {
  std::uint8_t firstId = 0;
  std::uint8_t secondId = 0;
  std::string Name;
  std::uint16_t Type = 0;
  std::uint8_t tErase = 0;
  std::uint8_t tWrite = 0;
  std::uint32_t Size = 0;  // bytes; 0 = no chip known
};

}  // namespace brennik
