/*
 * Runs the SHA-256 compression over whole 64-byte blocks, either in portable C++ or with the x86
 * SHA instructions. Sha256Blocks tries the accelerated path and falls back to the portable loop
 * only when that path returns false. The processor check runs once per process. Both paths update
 * the caller's eight-word state in place and do no padding or length handling, so the caller feeds
 * complete blocks and finishes the digest itself.
 */
#include "brennik/core/sha256_blocks.h"

#include <bit>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
// Defined only on x86 builds; elsewhere Sha256BlocksAccelerated compiles to a stub that returns
// false.
#define BRENNIK_SHA_X86 1
#endif

namespace brennik {
namespace {

// Read as single words by the portable rounds and as aligned groups of four by _mm_load_si128,
// hence alignas(16).
alignas(16) constexpr std::array<std::uint32_t, 64> Rounds{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Builds the full 64-word schedule from the block's big-endian words first, then runs 64 rounds on
// copies and adds the result back into state.
void compressPortable(Sha256State& state, const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w{};
  for (std::size_t i = 0; i < 16; ++i) {
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
  }
  for (std::size_t i = 16; i < 64; ++i) {
    const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  // The binding copies the eight words, so `state` changes only in the final addition.
  auto [a, b, c, d, e, f, g, h] = state;
  for (std::size_t i = 0; i < 64; ++i) {
    const std::uint32_t t1 =
        h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) + Rounds[i] + w[i];
    const std::uint32_t t2 = (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  const std::array<std::uint32_t, 8> add{a, b, c, d, e, f, g, h};
  for (std::size_t i = 0; i < 8; ++i) state[i] += add[i];
}

#ifdef BRENNIK_SHA_X86
// SSSE3 and SSE4.1 come from leaf 1 and SHA from leaf 7, subleaf 0. All three are required,
// matching the target attribute of the accelerated function; a failed CPUID query gives false.
bool processorHasShaInstructions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0;
  const bool sse41 = (c & bit_SSE4_1) != 0;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return ssse3 && sse41 && (b & bit_SHA) != 0;
}

// The SHA instructions keep the state as ABEF and CDGH and take the message
// schedule four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void compressWithShaInstructions(Sha256State& state,
                                                                              const std::uint8_t* data,
                                                                              std::size_t blocks) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, data += 64) {
    // Kept for the feed-forward addition after the block's rounds.
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;
    __m128i w[4];
#pragma GCC unroll 16
    // Each group covers four schedule words and four rounds, so 16 groups give 64. `w` holds only
    // the last four groups, indexed modulo 4.
    for (std::size_t group = 0; group < 16; ++group) {
      __m128i& words = w[group % 4];
      if (group < 4) {
        words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * group)), byteSwap);
      } else {
        // W[t] from W[t-16] (words), W[t-15], W[t-7] and W[t-2].
        const __m128i& older = w[(group + 1) % 4];
        const __m128i& second = w[(group + 2) % 4];
        const __m128i& last = w[(group + 3) % 4];
        __m128i next = _mm_sha256msg1_epu32(words, older);
        next = _mm_add_epi32(next, _mm_alignr_epi8(last, second, 4));
        words = _mm_sha256msg2_epu32(next, last);
      }
      const __m128i message =
          _mm_add_epi32(words, _mm_load_si128(reinterpret_cast<const __m128i*>(&Rounds[4 * group])));
      // Two rnds2 calls per group make up the group's four rounds.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), hgfe);
}
#endif

}  // namespace

void Sha256BlocksPortable(Sha256State& state, const std::uint8_t* data, std::size_t blocks) {
  for (; blocks > 0; --blocks, data += 64) compressPortable(state, data);
}

bool Sha256BlocksAccelerated(Sha256State& state, const std::uint8_t* data, std::size_t blocks) {
#ifdef BRENNIK_SHA_X86
  // The function-local static runs the processor check once, and its initialization is
  // thread-safe.
  static const bool available = processorHasShaInstructions();
  if (!available) return false;
  compressWithShaInstructions(state, data, blocks);
  return true;
#else
  (void)state;
  (void)data;
  (void)blocks;
  return false;
#endif
}

void Sha256Blocks(Sha256State& state, const std::uint8_t* data, std::size_t blocks) {
  // The accelerated path leaves `state` untouched when it returns false, so the fallback starts
  // from the caller's state.
  if (!Sha256BlocksAccelerated(state, data, blocks)) Sha256BlocksPortable(state, data, blocks);
}

}  // namespace brennik
