// Tests of the SHA-512 digests of text, data and files, checked against sha512sum.
#include "common/system/SHA512.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "common/core/Data.h"
#include "tests/common/core/PeerProcess.h"
#include "tests/common/system/TestHomeFolder.h"

namespace {

constexpr char kEmptyDigest[] =
    "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
    "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e";
constexpr char kAbcDigest[] =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
    "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f";

// The digest sha512sum prints for the bytes, or empty when the peer is missing.
std::string peerDigest(std::string const& bytes) {
  hxc::peer::PeerResult const result = hxc::peer::runPeer("sha512sum", bytes);
  if (result.status != 0 || result.output.size() < 128) {
    return std::string();
  }
  return result.output.substr(0, 128);
}

// Bytes of every value, NULs and invalid UTF-8 included.
std::string binaryBytes(std::size_t count) {
  std::string bytes(count, '\0');
  uint32_t state = 2463534242u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state & 0xff);
  }
  return bytes;
}

void writeFile(std::string const& path, std::string const& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(SHA512, StringGivesKnownDigestsForEmptyAndAbc) {
  auto const [empty, emptyError] = hxc::sha512FromString(hxc::String());
  EXPECT_EQ(empty, kEmptyDigest);
  EXPECT_EQ(emptyError, nullptr);
  auto const [abc, abcError] = hxc::sha512FromString(hxc::String("abc"));
  EXPECT_EQ(abc, kAbcDigest);
  EXPECT_EQ(abcError, nullptr);
}

TEST(SHA512, StringDigestsItsUTF8BytesAsSha512sumDoes) {
  if (!hxc::peer::peerAvailable("sha512sum")) {
    GTEST_SKIP() << "sha512sum is not installed";
  }
  for (std::string const& text : {std::string("Gr\xc3\xbc\xc3\x9f" "e, \xce\xb1\xce\xb2"),
                                  std::string("\xf0\x9f\x98\x80 emoji"), std::string(1000, 'x') + "\n"}) {
    auto const [digest, error] = hxc::sha512FromString(hxc::String(text));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(digest.getStdString(), peerDigest(text)) << text;
  }
}

TEST(SHA512, DataDigestMatchesSha512sumForBinaryBytes) {
  if (!hxc::peer::peerAvailable("sha512sum")) {
    GTEST_SKIP() << "sha512sum is not installed";
  }
  for (std::size_t const size : {0u, 1u, 111u, 112u, 128u, 4097u}) {
    std::string const bytes = binaryBytes(size);
    auto const data = std::make_shared<hxc::Data>(bytes.data(), bytes.size());
    auto const [digest, error] = hxc::sha512FromData(data);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(digest.getStdString(), peerDigest(bytes)) << size << " bytes";
  }
}

TEST(SHA512, DataFailsWhenNull) {
  auto const [digest, error] = hxc::sha512FromData(nullptr);
  EXPECT_EQ(digest.length(), 0u);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Data is nil.");
}

TEST(SHA512, PathDigestMatchesSha512sumAcrossBlockBoundaries) {
  if (!hxc::peer::peerAvailable("sha512sum")) {
    GTEST_SKIP() << "sha512sum is not installed";
  }
  hxc::test::TestHomeFolder home;
  // Sizes around the 1024-byte read block, and one of several hundred blocks.
  for (std::size_t const size : {0u, 1u, 1023u, 1024u, 1025u, 2048u, 300001u}) {
    std::string const bytes = binaryBytes(size);
    std::string const path = home.path("file-" + std::to_string(size));
    writeFile(path, bytes);
    auto const [digest, error] = hxc::sha512FromPath(hxc::String(path));
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(digest.getStdString(), peerDigest(bytes)) << size << " bytes";
  }
  auto const [empty, emptyError] = hxc::sha512FromPath(hxc::String(home.path("file-0")));
  EXPECT_EQ(empty, kEmptyDigest);
}

TEST(SHA512, PathFailuresGiveTheirErrorsAndNoDigest) {
  hxc::test::TestHomeFolder home;
  struct Case {
    std::string path;
    char const* message;
  };
  // A folder opens for reading on Linux but every read fails: this guards against the digest
  // of no bytes being handed out for it as if the read had succeeded.
  writeFile(home.path("real"), "bytes");
  // A path with U+0000 in it must not digest the file named by the bytes before it.
  Case const cases[] = {
      {"", "Path is blank."},
      {home.path("real") + std::string(1, '\0') + "x", "Failed to open file handle to the given path."},
      {home.path("missing"), "Failed to open file handle to the given path."},
      {home.root(), "Failed to read the file at the given path."},
      // Regression: a named pipe blocked the open until something wrote to it; the digests of
      // a run's files (one of them a pipe) then held the typesetter, and the window with it.
      {home.path("pipe"), "Failed to read the file at the given path."},
  };
  ASSERT_EQ(::mkfifo(home.path("pipe").c_str(), 0644), 0);
  for (Case const& c : cases) {
    auto const [digest, error] = hxc::sha512FromPath(hxc::String(c.path));
    EXPECT_EQ(digest.length(), 0u) << c.path;
    ASSERT_NE(error, nullptr) << c.path;
    EXPECT_EQ(error->message, c.message) << c.path;
  }
}
