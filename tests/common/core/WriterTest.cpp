// Tests of hxc::Writer's base behaviour and hxc::FileWriter.
#include "common/core/Writer.h"

#include <gtest/gtest.h>

#include "common/core/String.h"
#include "tests/common/core/ByteTestSupport.h"
#include "tests/common/TestSupport.h"

namespace hxc {
namespace {

using hxc::test::LimitedWriter;

using test::Bytes;
using test::TempFile;

TEST(Writer, BaseWriteDataStopsAtTheFirstRefusedByte) {
  // With room for three bytes, ab takes two and c the third, so the second call fails at d and e
  // is never stored.
  LimitedWriter writer(3);
  EXPECT_TRUE(writer.writeData(nullptr, 0));
  EXPECT_TRUE(writer.writeData("ab", 2));
  EXPECT_FALSE(writer.writeData("cde", 3));
  EXPECT_EQ(writer.bytes, (Bytes{'a', 'b', 'c'})) << "bytes before the refusal stay written";
}

TEST(FileWriter, WritesCreatesAndTruncates) {
  // The old contents are longer than the new on purpose: without truncation the file would end up
  // as new!! instead of new.
  TempFile file({'o', 'l', 'd', '!', '!'});
  FileWriter writer;
  ASSERT_EQ(writer.init(String(file.path())), nullptr);
  EXPECT_TRUE(writer.writeByte('n'));
  EXPECT_TRUE(writer.writeData("ew", 2));
  EXPECT_TRUE(writer.writeData(nullptr, 0));
  EXPECT_TRUE(writer.close());
  EXPECT_EQ(file.contents(), (Bytes{'n', 'e', 'w'}));
  EXPECT_TRUE(writer.close()) << "a second close does nothing";
  EXPECT_FALSE(writer.writeByte('x')) << "closed";
  EXPECT_FALSE(writer.writeData("x", 1)) << "closed";
}

TEST(FileWriter, DestructorFlushesAndCloses) {
  TempFile file;
  {
    // The inner scope ends the writer before the file is read, since bytes still in its buffer
    // would not be visible yet.
    FileWriter writer;
    ASSERT_EQ(writer.init(String(file.path())), nullptr);
    EXPECT_TRUE(writer.writeData("kept", 4));
  }
  EXPECT_EQ(file.contents(), (Bytes{'k', 'e', 'p', 't'}));
}

TEST(FileWriter, InitFailureNamesThePath) {
  FileWriter writer;
  EXPECT_FALSE(writer.writeByte('x')) << "not yet open";
  auto error = writer.init(String("/nonexistent-folder/out.bin"));
  // A failed init returns an error object, where success returns null, and leaves the writer
  // closed, so the write below is refused as it was before init.
  EXPECT_EQ(test::messageOf(error), "Fopen failed for path: /nonexistent-folder/out.bin");
  EXPECT_FALSE(writer.writeByte('x'));
}

// Regression: bytes held in the stream's buffer were lost when the flush at close failed, and
// close reported nothing.
TEST(FileWriter, CloseReportsAFailedFlush) {
  FileWriter writer;
  // On Linux /dev/full can be opened, but writes to it fail for lack of space. The eight bytes fit
  // in the stream's buffer, so writeData succeeds and the failure first shows at close.
  ASSERT_EQ(writer.init(String("/dev/full")), nullptr);
  EXPECT_TRUE(writer.writeData("buffered", 8));
  EXPECT_FALSE(writer.close());
}

} // namespace
} // namespace hxc
