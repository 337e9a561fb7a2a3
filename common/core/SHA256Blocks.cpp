// The SHA-256 block functions (portable and x86 SHA instructions) and the choice between them.
#include "common/core/SHA256Blocks.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace hxc {

namespace {

alignas(16) constexpr std::array<uint32_t, 64> kSHA256Round = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98,
    0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8,
    0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819,
    0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

constexpr uint32_t sha256Rotate(uint32_t value, unsigned count) { return (value >> count) | (value << (32 - count)); }

inline uint32_t sha256LoadBigEndian(uint8_t const* bytes) {
  uint32_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::little) {
    value = __builtin_bswap32(value);
  }
  return value;
}

// One round. Of the eight working words only d (which gains T1) and h (which becomes T1 + T2, the
// next round's a) change: the caller names the words anew for each round rather than moving seven
// of them along. c enters only through bc, b ^ c, which the majority shares with the round before
// (this round's a ^ b is the next one's b ^ c).
inline void sha256Round(uint32_t a, uint32_t b, uint32_t& d, uint32_t e, uint32_t f, uint32_t g, uint32_t& h,
                        uint32_t roundAndWord, uint32_t& bc) {
  uint32_t const choose = g ^ (e & (f ^ g));
  uint32_t const ab = a ^ b;
  uint32_t const majority = b ^ (ab & bc);
  bc = ab;
  uint32_t const t1 = h + (sha256Rotate(e, 6) ^ sha256Rotate(e, 11) ^ sha256Rotate(e, 25)) + choose + roundAndWord;
  uint32_t const t2 = (sha256Rotate(a, 2) ^ sha256Rotate(a, 13) ^ sha256Rotate(a, 22)) + majority;
  d += t1;
  h = t1 + t2;
}

#if defined(__x86_64__) || defined(__i386__)

// In the SHA instructions' layout the eight working words sit in two registers, lanes from the
// highest: (A, B, E, F) and (C, D, G, H). SHA256RNDS2 takes the second as its first operand, the
// first as its second, and two round-plus-word sums in the low lanes of the third; it returns the
// (A, B, E, F) two rounds on, whose (C, D, G, H) is then the (A, B, E, F) it was given.

// Four rounds of words w (lanes from the lowest) from round 4 * group on.
__attribute__((target("sha,sse4.1"))) inline void sha256FourRounds(__m128i& abef, __m128i& cdgh, __m128i w,
                                                                  size_t group) {
  __m128i sums = _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<__m128i const*>(kSHA256Round.data() + 4 * group)));
  // Two rounds on, cdgh holds the (A, B, E, F) and abef, unchanged, is the (C, D, G, H); two more
  // put each back in its place.
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, sums);
  sums = _mm_shuffle_epi32(sums, 0x0E); // the upper two sums down
  abef = _mm_sha256rnds2_epu32(abef, cdgh, sums);
}

// Words t to t + 3 of the schedule from the sixteen before them, in four registers of four words
// each, the oldest first: W[t-16] + sigma0(W[t-15]) from SHA256MSG1, W[t-7] from the two registers
// that straddle it, and sigma1(W[t-2]) added by SHA256MSG2 (which finds W[t-2] and W[t-1] in the
// last register's upper lanes, and the first two results for the last two words).
__attribute__((target("sha,sse4.1"))) inline __m128i sha256NextWords(__m128i w16, __m128i w12, __m128i w8,
                                                                    __m128i w4) {
  __m128i const w7 = _mm_alignr_epi8(w4, w8, 4);
  return _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w16, w12), w7), w4);
}

#endif

thread_local SHA256Path sha256PathOverride = SHA256Path::Automatic;

} // namespace

void sha256PortableBlocks(uint32_t* hash, uint8_t const* blocks, size_t count) {
  uint32_t h0 = hash[0], h1 = hash[1], h2 = hash[2], h3 = hash[3], h4 = hash[4], h5 = hash[5], h6 = hash[6],
           h7 = hash[7];
  for (; count > 0; --count, blocks += 64) {
    // The schedule's last sixteen words, each replaced in place by the one sixteen later.
    std::array<uint32_t, 16> w;
    for (size_t i = 0; i < 16; ++i) {
      w[i] = sha256LoadBigEndian(blocks + 4 * i);
    }
    uint32_t a = h0, b = h1, c = h2, d = h3, e = h4, f = h5, g = h6, h = h7;
    uint32_t bc = b ^ c;
    // Unrolled whole, the schedule's words and the round constants have fixed places (about a
    // tenth faster than rolled up in eights).
#pragma GCC unroll 4
    for (size_t t = 0; t < 64; t += 16) {
      if (t > 0) {
#pragma GCC unroll 16
        for (size_t i = 0; i < 16; ++i) {
          uint32_t const w15 = w[(i + 1) & 15], w2 = w[(i + 14) & 15];
          w[i] += (sha256Rotate(w15, 7) ^ sha256Rotate(w15, 18) ^ (w15 >> 3)) + w[(i + 9) & 15] +
                  (sha256Rotate(w2, 17) ^ sha256Rotate(w2, 19) ^ (w2 >> 10));
        }
      }
#pragma GCC unroll 2
      for (size_t i = 0; i < 16; i += 8) {
        uint32_t const* k = kSHA256Round.data() + t + i;
        sha256Round(a, b, d, e, f, g, h, k[0] + w[i], bc);
        sha256Round(h, a, c, d, e, f, g, k[1] + w[i + 1], bc);
        sha256Round(g, h, b, c, d, e, f, k[2] + w[i + 2], bc);
        sha256Round(f, g, a, b, c, d, e, k[3] + w[i + 3], bc);
        sha256Round(e, f, h, a, b, c, d, k[4] + w[i + 4], bc);
        sha256Round(d, e, g, h, a, b, c, k[5] + w[i + 5], bc);
        sha256Round(c, d, f, g, h, a, b, k[6] + w[i + 6], bc);
        sha256Round(b, c, e, f, g, h, a, k[7] + w[i + 7], bc);
      }
    }
    h0 += a;
    h1 += b;
    h2 += c;
    h3 += d;
    h4 += e;
    h5 += f;
    h6 += g;
    h7 += h;
  }
  hash[0] = h0;
  hash[1] = h1;
  hash[2] = h2;
  hash[3] = h3;
  hash[4] = h4;
  hash[5] = h5;
  hash[6] = h6;
  hash[7] = h7;
}

bool sha256ProcessorHasInstructions() {
#if defined(__x86_64__) || defined(__i386__)
  static bool const has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
  }();
  return has;
#else
  return false;
#endif
}

#if defined(__x86_64__) || defined(__i386__)

__attribute__((target("sha,sse4.1"))) void sha256InstructionBlocks(uint32_t* hash, uint8_t const* blocks,
                                                                   size_t count) {
  // Each 32-bit word of a block is big-endian.
  __m128i const byteSwap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  // From (A, B, C, D) and (E, F, G, H), lanes from the lowest, to (F, E, B, A) and (H, G, D, C).
  __m128i const badc = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(hash)), 0xB1);
  __m128i const hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i const*>(hash + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(badc, hgfe, 8);
  __m128i cdgh = _mm_blend_epi16(hgfe, badc, 0xF0);
  for (; count > 0; --count, blocks += 64) {
    __m128i const abefBefore = abef, cdghBefore = cdgh;
    auto const* in = reinterpret_cast<__m128i const*>(blocks);
    __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(in), byteSwap);
    __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(in + 1), byteSwap);
    __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(in + 2), byteSwap);
    __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(in + 3), byteSwap);
    sha256FourRounds(abef, cdgh, w0, 0);
    sha256FourRounds(abef, cdgh, w1, 1);
    sha256FourRounds(abef, cdgh, w2, 2);
    sha256FourRounds(abef, cdgh, w3, 3);
    for (size_t group = 4; group < 16; group += 4) {
      w0 = sha256NextWords(w0, w1, w2, w3);
      sha256FourRounds(abef, cdgh, w0, group);
      w1 = sha256NextWords(w1, w2, w3, w0);
      sha256FourRounds(abef, cdgh, w1, group + 1);
      w2 = sha256NextWords(w2, w3, w0, w1);
      sha256FourRounds(abef, cdgh, w2, group + 2);
      w3 = sha256NextWords(w3, w0, w1, w2);
      sha256FourRounds(abef, cdgh, w3, group + 3);
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Back from (F, E, B, A) and (H, G, D, C) through (A, B, E, F) and (G, H, C, D).
  __m128i const abef2 = _mm_shuffle_epi32(abef, 0x1B);
  __m128i const ghcd = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_blend_epi16(abef2, ghcd, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(hash + 4), _mm_alignr_epi8(ghcd, abef2, 8));
}

#endif

SHA256BlockFunction sha256BlockFunction() {
#if defined(__x86_64__) || defined(__i386__)
  static SHA256BlockFunction const best =
      sha256ProcessorHasInstructions() ? sha256InstructionBlocks : sha256PortableBlocks;
  switch (sha256PathOverride) {
  case SHA256Path::Automatic:
    return best;
  case SHA256Path::Portable:
    return sha256PortableBlocks;
  case SHA256Path::Instructions:
    return sha256ProcessorHasInstructions() ? sha256InstructionBlocks : sha256PortableBlocks;
  }
#endif
  return sha256PortableBlocks;
}

SHA256PathOverride::SHA256PathOverride(SHA256Path path) : _previous(sha256PathOverride) {
  sha256PathOverride = path;
}

SHA256PathOverride::~SHA256PathOverride() { sha256PathOverride = _previous; }

} // namespace hxc
