#pragma once
// The SHA-256 compression function over whole 64-byte blocks, in portable
// code and, where the processor has them, with the x86 SHA instructions
// (several times faster: a read of four chips at once hashes 2 MB).
#include <array>
#include <cstddef>
#include <cstdint>

namespace brennik {

using Sha256State = std::array<std::uint32_t, 8>;

// Feeds `blocks` blocks of 64 bytes into `state`, the fastest way this
// processor offers.
void Sha256Blocks(Sha256State& state, const std::uint8_t* data, std::size_t blocks);

// The two ways, for tests that hold each to the known digests.
void Sha256BlocksPortable(Sha256State& state, const std::uint8_t* data, std::size_t blocks);
// False, with `state` untouched, where the processor lacks the instructions.
bool Sha256BlocksAccelerated(Sha256State& state, const std::uint8_t* data, std::size_t blocks);

}  // namespace brennik
