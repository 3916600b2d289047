/*
 * Places a chip of a power-of-two size at the top of the programmer's window and packs that start
 * address into command bytes 1 to 3.
 */
#include "brennik/core/command_block.h"

namespace brennik {

std::optional<std::uint32_t> CalcAddres(std::uint32_t size) {
  for (std::uint32_t valid = 8192; valid <= AddressWindow; valid *= 2) {
    // For example, 128 KB gives 0x80000 - 0x20000 = 0x60000, and 512 KB gives 0.
    if (size == valid) return (AddressWindow - size) & 0x7FFFFU;
  }
  return std::nullopt;
}

void SetAddressField(CommandBlock& block, std::uint32_t start, std::uint8_t flags) {
  block[1] = 0;
  block[2] = static_cast<std::uint8_t>(start >> 8);
  block[3] = static_cast<std::uint8_t>(((start >> 16) & 0x07U) | 0x80U | flags);
}

}  // namespace brennik
