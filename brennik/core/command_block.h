#pragma once
// The wire format of the programmer: 16-byte command and answer blocks,
// 4096-byte data blocks, the address field and the command builders. A
// builder writes only the bytes its command owns; the others keep what the
// previous commands left, and the programmer sees them so.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace brennik {

constexpr std::size_t CommandSize = 16;
constexpr std::size_t DataBlockSize = 4096;
constexpr std::uint32_t AddressWindow = 0x80000;  // the programmer's 512 KB window

using CommandBlock = std::array<std::uint8_t, CommandSize>;
using AnswerBlock = std::array<std::uint8_t, CommandSize>;
using DataBlock = std::array<std::uint8_t, DataBlockSize>;

namespace command {
constexpr std::uint8_t Identify = 0x80;
constexpr std::uint8_t BurstRead = 0x83;
constexpr std::uint8_t EraseByte = 0xA0;   // Type 00FFh
constexpr std::uint8_t EraseFlash = 0xD0;  // Type FC00h
constexpr std::uint8_t WriteByte = 0xB0;   // Type 00FFh
constexpr std::uint8_t WriteFlash = 0xC0;  // Types FC00h, FD00h, FE00h
}  // namespace command

namespace chip_type {
constexpr std::uint16_t Eprom = 0x00FF;
constexpr std::uint16_t FlashFC = 0xFC00;
constexpr std::uint16_t FlashFD = 0xFD00;
constexpr std::uint16_t FlashFE = 0xFE00;
}  // namespace chip_type

// The chip's start address in the window (it sits at the top), or nullopt
// for a size the programmer cannot place (anything but 8 KB .. 512 KB).
std::optional<std::uint32_t> CalcAddres(std::uint32_t size);

// Bytes 1 to 3: the start address with bit 7 of byte 3 set, plus `flags`.
void SetAddressField(CommandBlock& block, std::uint32_t start, std::uint8_t flags = 0);

}  // namespace brennik
