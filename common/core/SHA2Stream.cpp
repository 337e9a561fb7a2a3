// hxc::SHA2Stream: SHA-256 and SHA-512 as FIPS 180-4 gives them: the padding and the pieces
// gathered into whole blocks here, SHA-512's compression here too, SHA-256's in SHA256Blocks.
#include "common/core/SHA2Stream.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/core/SHA256Blocks.h"

namespace hxc {

namespace {

// Computes SHA-256 or SHA-512 digests of a message that arrives in pieces. add() tops up a partly
// filled block first, then compresses whole blocks straight from the caller's memory and keeps the
// remainder in State for the next call. finish() pads that remainder, compresses it and writes the
// chaining words out big-endian. The chaining words carry the whole message so far, so pieces must
// be added in message order and finish() comes last, once.
constexpr std::array<uint64_t, 80> kRound512 = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817};

// Each word is the upper half of the matching word in kStart512: 0x6a09e667 from
// 0x6a09e667f3bcc908.
constexpr std::array<uint32_t, 8> kStart256 = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::array<uint64_t, 8> kStart512 = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                               0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                               0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};

// The count must lie strictly between 0 and the word's width: at 0 the left shift would be by the
// full width, which is undefined. The constants used here run from 1 to 61 on 64-bit words.
template <typename Word> constexpr Word rotateRight(Word value, unsigned count) {
  return static_cast<Word>((value >> count) | (value << (sizeof(Word) * 8 - count)));
}

// Goes byte by byte, so it works at any alignment and on a host of either byte order. The bytes 01
// 02 03 04 become 0x01020304 in a 32-bit word.
template <typename Word> Word loadBigEndian(uint8_t const* bytes) {
  Word value = 0;
  for (size_t i = 0; i < sizeof(Word); ++i) {
    value = static_cast<Word>((value << 8) | bytes[i]);
  }
  return value;
}

template <typename Word> void storeBigEndian(Word value, uint8_t* bytes) {
  for (size_t i = 0; i < sizeof(Word); ++i) {
    bytes[sizeof(Word) - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Folds one 128-byte block into the chaining words: the block is expanded to 80 schedule words, 80
// rounds mix them into working copies of the hash, and the copies are added back at the end.
void compress512(std::array<uint64_t, 8>& hash, uint8_t const* block) {
  std::array<uint64_t, 80> w{};
  for (size_t t = 0; t < 16; ++t) {
    w[t] = loadBigEndian<uint64_t>(block + 8 * t);
  }
  // Each further word depends only on earlier ones, at distances 2, 7, 15 and 16, so the schedule
  // must be filled in ascending order. Sums wrap modulo 2^64, as the algorithm requires.
  for (size_t t = 16; t < 80; ++t) {
    uint64_t const s0 = rotateRight(w[t - 15], 1) ^ rotateRight(w[t - 15], 8) ^ (w[t - 15] >> 7);
    uint64_t const s1 = rotateRight(w[t - 2], 19) ^ rotateRight(w[t - 2], 61) ^ (w[t - 2] >> 6);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  uint64_t a = hash[0], b = hash[1], c = hash[2], d = hash[3], e = hash[4], f = hash[5], g = hash[6], h = hash[7];
  for (size_t t = 0; t < 80; ++t) {
    uint64_t const t1 = h + (rotateRight(e, 14) ^ rotateRight(e, 18) ^ rotateRight(e, 41)) + ((e & f) ^ (~e & g)) +
                        kRound512[t] + w[t];
    uint64_t const t2 = (rotateRight(a, 28) ^ rotateRight(a, 34) ^ rotateRight(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
    // The shift runs from h down to a, so that each variable is read before it is overwritten. t1
    // and t2 were computed first because they need the old values.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding to the previous values, instead of replacing them, chains this block to those before
  // it.
  hash[0] += a;
  hash[1] += b;
  hash[2] += c;
  hash[3] += d;
  hash[4] += e;
  hash[5] += f;
  hash[6] += g;
  hash[7] += h;
}

} // namespace

// The chaining values of the kind chosen, SHA-256's block function (chosen when the stream is
// made), the block being filled and the message's length in bytes (a 64-bit count: SHA-512's
// 128-bit length field then has its high half zero).
struct SHA2Stream::State {
  std::array<uint32_t, 8> hash256 = kStart256;
  // Chosen for a SHA-512 stream too, which never calls it.
  SHA256BlockFunction blocks256 = sha256BlockFunction();
  std::array<uint64_t, 8> hash512 = kStart512;
  // Sized for SHA-512; a SHA-256 stream uses the first 64 bytes.
  std::array<uint8_t, 128> block{};
  // Below the block size whenever add() returns, since a full block is compressed at once;
  // finish() relies on this.
  size_t filled = 0;
  uint64_t length = 0;
};

SHA2Stream::SHA2Stream(Kind kind) : _kind(kind), _state(std::make_unique<State>()) {}

SHA2Stream::~SHA2Stream() = default;

void SHA2Stream::add(void const* bytes, uint64_t count) {
  // Returns before any copy, so an empty piece may come with a null pointer.
  if (count == 0) {
    return;
  }
  State& s = *_state;
  size_t const blockSize = _kind == Kind::SHA256 ? 64 : 128;
  // Whole blocks, many at once.
  auto compress = [&](uint8_t const* blocks, size_t blockCount) {
    if (_kind == Kind::SHA256) {
      s.blocks256(s.hash256.data(), blocks, blockCount);
    } else {
      for (size_t i = 0; i < blockCount; ++i) {
        compress512(s.hash512, blocks + i * blockSize);
      }
    }
  };
  auto const* in = static_cast<uint8_t const*>(bytes);
  // Counted here because count is reduced below as bytes are consumed.
  s.length += count;
  // With SHA-256, 50 bytes held and 100 added: 14 complete the held block, 64 are compressed in
  // place and 22 are kept.
  if (s.filled > 0) {
    size_t const taken = static_cast<size_t>(std::min<uint64_t>(count, blockSize - s.filled));
    std::memcpy(s.block.data() + s.filled, in, taken);
    s.filled += taken;
    in += taken;
    count -= taken;
    // The piece ran out before the block was full, so nothing is compressed yet.
    if (s.filled < blockSize) {
      return;
    }
    compress(s.block.data(), 1);
    s.filled = 0;
  }
  if (count >= blockSize) {
    size_t const whole = static_cast<size_t>(count / blockSize);
    compress(in, whole);
    in += whole * blockSize;
    count -= static_cast<uint64_t>(whole) * blockSize;
  }
  // Fewer bytes than a block remain, possibly none, and the held block is empty by now, so they go
  // at its start.
  std::memcpy(s.block.data(), in, static_cast<size_t>(count));
  s.filled = static_cast<size_t>(count);
}

std::vector<uint8_t> SHA2Stream::finish() {
  State& s = *_state;
  size_t const blockSize = _kind == Kind::SHA256 ? 64 : 128;
  size_t const lengthField = _kind == Kind::SHA256 ? 8 : 16;
  uint64_t const bits = s.length * 8;
  // A one bit, zeros to the length field's place (in a second block when the first has no
  // room), and the length in bits.
  std::array<uint8_t, 256> tail{};
  std::memcpy(tail.data(), s.block.data(), s.filled);
  tail[s.filled] = 0x80;
  // For SHA-256, 55 held bytes need 55 + 1 + 8 = 64 and fit one block; 56 need 65 and take two.
  // For SHA-512 the last length that fits is 111.
  size_t const total = s.filled + 1 + lengthField <= blockSize ? blockSize : 2 * blockSize;
  // The length ends the last block. For SHA-512 this fills the low half of the 16-byte field, and
  // the high half stays zero from the array's initialisation.
  storeBigEndian<uint64_t>(bits, tail.data() + total - 8);
  std::vector<uint8_t> out;
  if (_kind == Kind::SHA256) {
    // This changes the stream's own chaining words, so a second finish() would not give the same
    // digest.
    s.blocks256(s.hash256.data(), tail.data(), total / blockSize);
    out.resize(32);
    for (size_t i = 0; i < 8; ++i) {
      storeBigEndian<uint32_t>(s.hash256[i], out.data() + 4 * i);
    }
  } else {
    for (size_t at = 0; at < total; at += blockSize) {
      compress512(s.hash512, tail.data() + at);
    }
    out.resize(64);
    for (size_t i = 0; i < 8; ++i) {
      storeBigEndian<uint64_t>(s.hash512[i], out.data() + 8 * i);
    }
  }
  return out;
}

std::vector<uint8_t> SHA2Stream::of(Kind kind, void const* bytes, uint64_t count) {
  SHA2Stream stream(kind);
  stream.add(bytes, count);
  return stream.finish();
}

} // namespace hxc
