// Tests of hxc::SHA2Stream against OpenSSL's digests of the same bytes: SHA-256 through each of its
// block functions (the portable one everywhere, the processor's SHA instructions where it has
// them) and SHA-512, over lengths about the block boundaries, whole and given in uneven pieces.
#include "common/core/SHA2Stream.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "common/core/SHA256Blocks.h"
#include "tests/common/core/ByteTestSupport.h"

namespace hxc {
namespace {

using test::Bytes;
using test::randomBytes;

// Where the padding fits the last block, where it takes one more (55/56 and 111/112 bytes into a
// block), whole blocks of either kind and one byte either side, a few KiB and a MiB.
constexpr size_t kSHA2StreamLengths[] = {0,    1,    55,   56,   63,   64,   65,   111,  112,     119,
                                         120,  127,  128,  129,  191,  192,  255,  256,  1000,    4095,
                                         4096, 4097, 5000, 8191, 8192, 8193, 65536 + 17, 1 << 20, (1 << 20) + 77};

// Pieces that leave a block part filled, complete it exactly, cross it into whole blocks and a
// remainder, or add nothing.
constexpr size_t kSHA2StreamPieces[] = {1, 63, 2, 64, 65, 7, 0, 128, 129, 3, 500, 4099, 61, 1, 1, 191};

std::string sha2StreamHex(Bytes const& digest) {
  std::string hex;
  for (uint8_t const byte : digest) {
    hex += "0123456789abcdef"[byte >> 4];
    hex += "0123456789abcdef"[byte & 15];
  }
  return hex;
}

std::string sha2StreamOpenSSL(SHA2Stream::Kind kind, Bytes const& bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), out, &length,
                       kind == SHA2Stream::Kind::SHA256 ? EVP_sha256() : EVP_sha512(), nullptr),
            1);
  return sha2StreamHex(Bytes(out, out + length));
}

Bytes sha2StreamInPieces(SHA2Stream::Kind kind, Bytes const& bytes) {
  SHA2Stream stream(kind);
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    size_t const piece = std::min(kSHA2StreamPieces[i % std::size(kSHA2StreamPieces)], bytes.size() - at);
    stream.add(bytes.data() + at, piece);
    at += piece;
  }
  return stream.finish();
}

Bytes sha2StreamByteByByte(SHA2Stream::Kind kind, Bytes const& bytes) {
  SHA2Stream stream(kind);
  for (uint8_t const byte : bytes) {
    stream.add(&byte, 1);
  }
  return stream.finish();
}

// The digest of the bytes copied to an address three bytes past a 16-byte boundary, so that no
// block the compression reads is aligned.
Bytes sha2StreamMisaligned(SHA2Stream::Kind kind, Bytes const& bytes) {
  Bytes shifted(bytes.size() + 3);
  if (!bytes.empty()) {
    std::memcpy(shifted.data() + 3, bytes.data(), bytes.size());
  }
  return SHA2Stream::of(kind, shifted.data() + 3, bytes.size());
}

// Every length whole, in pieces, misaligned and (up to a few KiB) a byte at a time.
void expectSHA2StreamMatchesOpenSSL(SHA2Stream::Kind kind) {
  for (size_t const length : kSHA2StreamLengths) {
    Bytes const bytes = randomBytes(length, static_cast<uint32_t>(length * 7 + 1));
    std::string const expected = sha2StreamOpenSSL(kind, bytes);
    ASSERT_EQ(expected.size(), kind == SHA2Stream::Kind::SHA256 ? 64u : 128u);
    EXPECT_EQ(sha2StreamHex(SHA2Stream::of(kind, bytes.data(), bytes.size())), expected)
        << "whole, " << length << " bytes";
    EXPECT_EQ(sha2StreamHex(sha2StreamInPieces(kind, bytes)), expected) << "in pieces, " << length << " bytes";
    EXPECT_EQ(sha2StreamHex(sha2StreamMisaligned(kind, bytes)), expected) << "misaligned, " << length << " bytes";
    if (length <= 8192) {
      EXPECT_EQ(sha2StreamHex(sha2StreamByteByByte(kind, bytes)), expected) << "byte by byte, " << length << " bytes";
    }
  }
}

class SHA256Paths : public testing::TestWithParam<SHA256Path> {};

TEST_P(SHA256Paths, DigestsMatchOpenSSL) {
  SHA256Path const path = GetParam();
  SHA256BlockFunction expectedFunction = sha256PortableBlocks;
  if (path == SHA256Path::Instructions) {
    if (!sha256ProcessorHasInstructions()) {
      GTEST_SKIP() << "this processor lacks the SHA instructions (or SSE4.1): only the portable path runs here";
    }
#if defined(__x86_64__) || defined(__i386__)
    expectedFunction = sha256InstructionBlocks;
#endif
  }
  SHA256PathOverride const chosen(path);
  // The streams below do take the path under test.
  ASSERT_EQ(sha256BlockFunction(), expectedFunction);
  expectSHA2StreamMatchesOpenSSL(SHA2Stream::Kind::SHA256);
}

INSTANTIATE_TEST_SUITE_P(SHA2Stream, SHA256Paths, testing::Values(SHA256Path::Portable, SHA256Path::Instructions),
                         [](testing::TestParamInfo<SHA256Path> const& info) {
                           return info.param == SHA256Path::Portable ? "Portable" : "Instructions";
                         });

TEST(SHA2Stream, SHA512DigestsMatchOpenSSL) { expectSHA2StreamMatchesOpenSSL(SHA2Stream::Kind::SHA512); }

} // namespace
} // namespace hxc
