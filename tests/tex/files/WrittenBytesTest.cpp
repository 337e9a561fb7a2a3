// Tests of a write-layer file's bytes: the same bytes come back whether they are held in memory,
// in the spill file or partly in both (reads at any offset, the whole, a copy, a descriptor, a
// writer), copies are independent, and the memory held stays bounded however much is written.
#include "tex/files/WrittenBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/core/Data.h"
#include "common/core/Writer.h"
#include "tests/common/TestSupport.h"
#include "tex/files/SpillArena.h"

namespace hxt {
namespace {

// Replaces the process's limits for the life of the object.
class ScopedWrittenBytesLimits {
public:
  explicit ScopedWrittenBytesLimits(WrittenBytes::Limits limits) : _former(WrittenBytes::setLimits(limits)) {}
  ~ScopedWrittenBytesLimits() { (void)WrittenBytes::setLimits(_former); }
  ScopedWrittenBytesLimits(ScopedWrittenBytesLimits const&) = delete;
  ScopedWrittenBytesLimits& operator=(ScopedWrittenBytesLimits const&) = delete;

private:
  WrittenBytes::Limits _former;
};

// Bytes that differ from offset to offset, so that a piece read from the wrong place shows.
std::string writtenBytesPattern(size_t size, unsigned seed) {
  std::string text(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& byte : text) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return text;
}

std::string writtenBytesRead(WrittenBytes const& bytes, uint64_t offset, uint64_t count) {
  std::string text(count, '\0');
  text.resize(bytes.read(offset, text.data(), count));
  return text;
}

std::string writtenBytesThroughDescriptor(WrittenBytes const& bytes) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr) {
    return "<no file>";
  }
  int const descriptor = ::fileno(file);
  if (auto error = bytes.writeToDescriptor(descriptor)) {
    std::fclose(file);
    return "<" + error->message.getStdString() + ">";
  }
  std::string text(bytes.size(), '\0');
  ssize_t const read = ::pread(descriptor, text.data(), text.size(), 0);
  std::fclose(file);
  text.resize(read < 0 ? 0 : static_cast<size_t>(read));
  return text;
}

std::string writtenBytesWhole(WrittenBytes const& bytes) {
  std::shared_ptr<hxc::Data> const data = bytes.data();
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "<null>";
}

// Whatever the limits make of them, the bytes appended are the bytes read back, every way.
TEST(WrittenBytes, BytesReadBackTheSameWhereverTheyAreHeld) {
  struct Case {
    char const* name;
    WrittenBytes::Limits limits;
    size_t size;
    size_t piece; // bytes per append
    bool onDisk;
  };
  Case const cases[] = {
      {"small, in memory", {1024, 256, uint64_t(1) << 30, 128}, 1000, 7, false},
      {"past the file limit", {1024, 256, uint64_t(1) << 30, 128}, 5000, 7, true},
      {"tail not yet stored", {1024, 256, uint64_t(1) << 30, 4096}, 3000, 100, true},
      {"one large append", {1024, 256, uint64_t(1) << 30, 128}, 100000, 100000, true},
      {"past the budget", {uint64_t(1) << 30, 256, 0, 512}, 2000, 3, true},
      {"below the small size", {uint64_t(1) << 30, 4096, 0, 512}, 2000, 3, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedWrittenBytesLimits const limits(c.limits);
    std::string const expected = writtenBytesPattern(c.size, 1);
    WrittenBytes bytes;
    for (size_t at = 0; at < expected.size(); at += c.piece) {
      bytes.append(expected.data() + at, std::min(c.piece, expected.size() - at));
    }
    EXPECT_EQ(bytes.isOnDisk(), c.onDisk);
    ASSERT_EQ(bytes.size(), expected.size());
    // Pieces across every boundary: within the first range, across ranges, into the tail, past
    // the end.
    for (uint64_t offset : {uint64_t(0), uint64_t(1), uint64_t(127), uint64_t(128), uint64_t(1023),
                            uint64_t(c.size / 2), uint64_t(c.size - 1)}) {
      if (offset >= c.size) {
        continue;
      }
      for (uint64_t count : {uint64_t(1), uint64_t(129), uint64_t(c.size)}) {
        EXPECT_EQ(writtenBytesRead(bytes, offset, count), expected.substr(offset, count)) << offset << "+" << count;
      }
    }
    EXPECT_EQ(writtenBytesRead(bytes, c.size, 10), "");
    EXPECT_EQ(writtenBytesWhole(bytes), expected);
    EXPECT_EQ(writtenBytesThroughDescriptor(bytes), expected);
    hxc::test::LimitedWriter writer;
    EXPECT_TRUE(bytes.writeTo(writer));
    EXPECT_EQ(writer.text(), expected);
    hxc::test::LimitedWriter refusing(c.size / 2);
    EXPECT_FALSE(bytes.writeTo(refusing));

    // A copy holds the same bytes, and each goes on alone.
    std::shared_ptr<WrittenBytes> const copy = bytes.copy();
    EXPECT_TRUE(bytes.isPrefixOf(*copy));
    copy->append("copy", 4);
    bytes.append("original", 8);
    EXPECT_EQ(writtenBytesWhole(*copy), expected + "copy");
    EXPECT_EQ(writtenBytesWhole(bytes), expected + "original");
    EXPECT_FALSE(bytes.isPrefixOf(*copy));
    // Settling keeps every byte where it can be read.
    bytes.settle();
    EXPECT_EQ(writtenBytesThroughDescriptor(bytes), expected + "original");
  }
}

// isPrefixOf compares byte for byte, wherever either side holds its bytes.
TEST(WrittenBytes, PrefixesAreComparedByteForByte) {
  ScopedWrittenBytesLimits const limits({1024, 256, uint64_t(1) << 30, 128});
  std::string const text = writtenBytesPattern(4000, 2);
  auto const made = [](std::string const& bytes) {
    auto written = std::make_shared<WrittenBytes>();
    written->append(bytes.data(), bytes.size());
    return written;
  };
  std::string changed = text;
  changed[3500] = static_cast<char>(changed[3500] ^ 1);
  EXPECT_TRUE(made(text.substr(0, 100))->isPrefixOf(*made(text)));
  EXPECT_TRUE(made(text.substr(0, 3000))->isPrefixOf(*made(text)));
  EXPECT_TRUE(made(text)->isPrefixOf(*made(text)));
  EXPECT_FALSE(made(text)->isPrefixOf(*made(text.substr(0, 3999))));
  EXPECT_FALSE(made(changed)->isPrefixOf(*made(text)));
  EXPECT_TRUE(made("")->isPrefixOf(*made(text)));
}

// A file written a byte at a time to 64 MiB keeps no more than its limit and a tail in memory,
// however far it grows, and gives every byte back; the memory is given back with the file.
TEST(WrittenBytes, AGrowingFileKeepsItsMemoryBounded) {
  uint64_t const before = WrittenBytes::bytesInMemory();
  std::shared_ptr<SpillArena> const arena = SpillArena::shared();
  ASSERT_NE(arena, nullptr);
  uint64_t const heldBefore = arena->heldBytes();
  constexpr size_t kSize = size_t(64) << 20;
  std::string const block = writtenBytesPattern(1000, 3);
  uint64_t most = 0;
  {
    WrittenBytes bytes;
    for (size_t written = 0; written < kSize; written += block.size()) {
      bytes.append(block.data(), block.size());
      most = std::max(most, WrittenBytes::bytesInMemory() - before);
    }
    EXPECT_TRUE(bytes.isOnDisk());
    EXPECT_LE(most, WrittenBytes::kDefaultLimits.fileLimit + WrittenBytes::kDefaultLimits.tailLimit);
    uint64_t const size = bytes.size();
    EXPECT_EQ(writtenBytesRead(bytes, size - 1000, 1000).size(), 1000u);
    EXPECT_EQ(writtenBytesRead(bytes, 1000 * 40000, 1000), block);
    EXPECT_EQ(writtenBytesRead(bytes, size - 1000, 1000), block);
    EXPECT_GE(arena->heldBytes() - heldBefore, size - WrittenBytes::kDefaultLimits.tailLimit);
  }
  // The memory and the space on the disk are given back with the file.
  EXPECT_EQ(WrittenBytes::bytesInMemory(), before);
  EXPECT_EQ(arena->heldBytes(), heldBefore);
}

// Many small files stay in memory until the process's budget is spent; after that, each goes to
// the disk once its writer is done, so the memory they hold stays near the budget.
TEST(WrittenBytes, SmallFilesPastTheBudgetGoToTheDiskWhenSettled) {
  uint64_t const before = WrittenBytes::bytesInMemory();
  ScopedWrittenBytesLimits const limits({uint64_t(1) << 30, 4096, before + 100000, 512});
  std::string const text = writtenBytesPattern(1000, 4);
  std::vector<std::shared_ptr<WrittenBytes>> files;
  for (int index = 0; index < 1000; ++index) {
    auto file = std::make_shared<WrittenBytes>();
    file->append(text.data(), text.size());
    file->settle();
    files.push_back(std::move(file));
    EXPECT_LE(WrittenBytes::bytesInMemory(), before + 101000) << index;
  }
  EXPECT_FALSE(files.front()->isOnDisk());
  EXPECT_TRUE(files.back()->isOnDisk());
  for (auto const& file : files) {
    EXPECT_EQ(writtenBytesWhole(*file), text);
  }
}

} // namespace
} // namespace hxt
