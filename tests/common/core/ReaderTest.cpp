// Tests of hxc::Reader's base behaviour and its readers over bytes, C streams and files.
#include "common/core/Reader.h"

#include <gtest/gtest.h>

#include "common/core/String.h"
#include "tests/common/core/ByteTestSupport.h"

namespace hxc {
namespace {

using test::Bytes;
using test::readerKinds;
using test::TempFile;

// Runs the same sequence of reads over each kind of reader from readerKinds, then checks byte, C
// stream and file readers for what is particular to them. Two things differ between kinds and come
// from the kind's own record: the filler byte returned past the end, and whether a read that asks
// for too much consumes what is left. The end itself is reported by eof, since a filler could also
// be a real byte.
TEST(Reader, EveryKindReadsItsBytesThenGivesItsFiller) {
  for (auto const& kind : readerKinds()) {
    // Declared before the reader, so whatever make puts in it is destroyed only after the reader.
    std::vector<std::shared_ptr<void>> keep;
    auto reader = kind.make({10, 20, 30, 40, 50}, keep);
    EXPECT_FALSE(reader->eof()) << kind.name;
    EXPECT_EQ(reader->readByte(), 10) << kind.name;
    uint8_t block[2];
    EXPECT_TRUE(reader->readData(block, 2)) << kind.name;
    EXPECT_EQ(block[0], 20);
    EXPECT_EQ(block[1], 30);
    EXPECT_TRUE(reader->readData(nullptr, 0)) << kind.name;
    uint8_t rest[4] = {0, 0, 0, 0};
    // Only 40 and 50 are left of the five bytes, so a request for four fails for each kind.
    EXPECT_FALSE(reader->readData(rest, 4)) << kind.name;
    if (kind.shortReadConsumes) {
      // The base contract: what is left is consumed and stays in the destination.
      EXPECT_EQ(rest[0], 40) << kind.name;
      EXPECT_EQ(rest[1], 50) << kind.name;
    } else {
      // This kind refuses the read as a whole: the destination is untouched and the position
      // stays, so a request for the two remaining bytes then succeeds.
      EXPECT_EQ(rest[0], 0) << kind.name;
      EXPECT_TRUE(reader->readData(rest, 2)) << kind.name;
      EXPECT_EQ(rest[1], 50) << kind.name;
    }
    EXPECT_TRUE(reader->eof()) << kind.name;
    EXPECT_EQ(reader->readByte(), kind.filler) << kind.name;
    // A second read past the end shows that the filler repeats and the state does not change.
    EXPECT_EQ(reader->readByte(), kind.filler) << kind.name;
    EXPECT_TRUE(reader->eof()) << kind.name;
  }
}

TEST(Reader, EveryKindOverZeroBytesIsAtItsEndAtOnce) {
  for (auto const& kind : readerKinds()) {
    std::vector<std::shared_ptr<void>> keep;
    auto reader = kind.make({}, keep);
    EXPECT_TRUE(reader->eof()) << kind.name;
    EXPECT_EQ(reader->readByte(), kind.filler) << kind.name;
    EXPECT_TRUE(reader->readData(nullptr, 0)) << kind.name;
    uint8_t byte;
    EXPECT_FALSE(reader->readData(&byte, 1)) << kind.name;
  }
}

TEST(BytesReader, NullPointerReadsNothing) {
  BytesReader reader;
  // The null pointer wins over the length of 10: initialisation reports no error and the reader is
  // empty.
  EXPECT_EQ(reader.safeInit(nullptr, 10), nullptr);
  EXPECT_TRUE(reader.eof());
  EXPECT_EQ(reader.readByte(), 0xFF);
}

TEST(CStreamReader, WithoutStreamIsAtItsEnd) {
  CStreamReader reader;
  EXPECT_TRUE(reader.eof());
  EXPECT_EQ(reader.readByte(), 0);
  uint8_t byte;
  EXPECT_FALSE(reader.readData(&byte, 1));
}

TEST(FileReader, MissingFileFailsAndLeavesTheReaderAtItsEnd) {
  FileReader reader;
  EXPECT_TRUE(reader.eof()) << "not yet open";
  EXPECT_FALSE(reader.initWithPath(String("/nonexistent-folder/missing.bin")));
  EXPECT_TRUE(reader.eof());
  EXPECT_EQ(reader.readByte(), 0);
  uint8_t byte;
  EXPECT_FALSE(reader.readData(&byte, 1));
  // Differs from an open reader at its end, which accepts an empty read.
  EXPECT_FALSE(reader.readData(&byte, 0)) << "no file: even an empty read fails";
}

TEST(FileReader, OpeningAgainStartsTheNewFile) {
  TempFile first({1, 2, 3});
  TempFile second({7});
  FileReader reader;
  ASSERT_TRUE(reader.initWithPath(String(first.path())));
  EXPECT_EQ(reader.readByte(), 1);
  ASSERT_TRUE(reader.initWithPath(String(second.path())));
  EXPECT_EQ(reader.readByte(), 7);
  // The first file still had two unread bytes, so being at the end after one byte shows that
  // nothing of it carried over.
  EXPECT_TRUE(reader.eof());
  EXPECT_FALSE(reader.initWithPath(String("/nonexistent-folder/missing.bin")));
  EXPECT_TRUE(reader.eof()) << "a failed open leaves no file open";
}

TEST(FileReader, ReadsLargeFileWholeInBlocks) {
  Bytes const bytes = test::randomBytes(3 << 20, 9);
  TempFile file(bytes);
  FileReader reader;
  ASSERT_TRUE(reader.initWithPath(String(file.path())));
  Bytes read(bytes.size());
  ASSERT_TRUE(reader.readData(read.data(), read.size()));
  EXPECT_TRUE(read == bytes);
  EXPECT_TRUE(reader.eof());
}

} // namespace
} // namespace hxc
