// Tests of hxt::Sparsevector: paging on first touch, page-table growth, and its serialised form
// with absent pages, partial restores and failing streams.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/core/Data.h"
#include "tex/engine/MemoryWord.h"
#include "tex/engine/Sparsevector.h"

namespace {

using hxt::memory_word;
using hxt::Sparsevector;

// Accepts the first `capacity` bytes, then refuses everything (writeData all or nothing).
class CappedWriter : public hxc::Writer {
public:
  explicit CappedWriter(uint64_t capacity) : _capacity(capacity) {}
  bool writeByte(uint8_t byte) override { return writeData(&byte, 1); }
  bool writeData(void const* bytes, uint64_t count) override {
    if (written + count > _capacity) {
      return false;
    }
    auto const* p = static_cast<uint8_t const*>(bytes);
    data.insert(data.end(), p, p + count);
    written += count;
    return true;
  }
  std::vector<uint8_t> data;
  uint64_t written = 0;

private:
  uint64_t _capacity;
};

std::shared_ptr<hxc::Data> serialised(Sparsevector<memory_word> const& vector) {
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(data);
  EXPECT_EQ(vector.serialiseTo(writer), nullptr);
  return data;
}

std::shared_ptr<hxc::BaseError<>> restore(Sparsevector<memory_word>& vector,
                                          std::shared_ptr<hxc::Data> const& data) {
  hxc::DataReader reader;
  reader.initWithData(data);
  return vector.initWithReader(reader);
}

constexpr int32_t kMemTop = 67108858;
constexpr uint64_t kPageBytes = 16384 * sizeof(memory_word);

TEST(Sparsevector, SubscriptAtTopOfMemoryGrowsTableByDoublingAndMakesOnePage) {
  Sparsevector<memory_word> mem;
  EXPECT_EQ(mem.pageCount(), 1);
  EXPECT_EQ(mem.presentPageCount(), 0);

  mem[kMemTop].cint = 42;

  EXPECT_EQ(mem.pageCount(), 4096);
  EXPECT_TRUE(mem.hasPage(4095));
  EXPECT_EQ(mem.presentPageCount(), 1);
  EXPECT_EQ(mem[kMemTop].cint, 42);
}

TEST(Sparsevector, ElementsOfOnePageShareThePageAndNeighbouringPagesAreSeparate) {
  Sparsevector<memory_word> mem;
  mem[16383].cint = 1; // last word of page 0
  mem[16384].cint = 2; // first word of page 1
  mem[0].cint = 3;
  EXPECT_EQ(mem.presentPageCount(), 2);
  EXPECT_EQ(mem[16383].cint, 1);
  EXPECT_EQ(mem[16384].cint, 2);
  EXPECT_EQ(mem[0].cint, 3);
}

TEST(Sparsevector, NewPagesReadAsZero) {
  Sparsevector<memory_word> mem;
  EXPECT_EQ(mem[123456].bits, 0u);
}

TEST(Sparsevector, UntouchedVectorSerialisesAsOneAbsentSlot) {
  Sparsevector<memory_word> mem;
  auto data = serialised(mem);
  std::vector<uint8_t> const expected = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(data->size(), expected.size());
  EXPECT_EQ(std::memcmp(data->ptr(), expected.data(), expected.size()), 0);
}

TEST(Sparsevector, RoundTripKeepsPresentPagesAndLeavesAbsentOnesAbsent) {
  Sparsevector<memory_word> mem;
  mem[5].hh.rh = 7;
  mem[5].hh.b0 = 10;
  mem[5].hh.b1 = -3;
  mem[3 * 16384 + 9].gr = 0.5f;
  auto data = serialised(mem);
  // Count, then 4 slots: present, absent, absent, present.
  EXPECT_EQ(data->size(), 8 + 4 + 2 * kPageBytes);

  Sparsevector<memory_word> copy;
  ASSERT_EQ(restore(copy, data), nullptr);
  EXPECT_EQ(copy.pageCount(), 4);
  EXPECT_FALSE(copy.hasPage(1));
  EXPECT_FALSE(copy.hasPage(2));
  EXPECT_EQ(copy[5].hh.rh, 7);
  EXPECT_EQ(copy[5].hh.b0, 10);
  EXPECT_EQ(copy[5].hh.b1, -3);
  EXPECT_EQ(copy[3 * 16384 + 9].gr, 0.5f);
}

TEST(Sparsevector, RestoreOfSmallerImageKeepsTargetsOtherPages) {
  Sparsevector<memory_word> image;
  image[1].cint = 11;
  auto data = serialised(image); // one slot

  Sparsevector<memory_word> target;
  target[1].cint = 99;
  target[kMemTop].cint = 77; // page 4095, beyond the image's table
  target[16384].cint = 55;   // page 1, absent from the image's table too
  ASSERT_EQ(restore(target, data), nullptr);
  EXPECT_EQ(target[1].cint, 11);
  EXPECT_EQ(target[kMemTop].cint, 77);
  EXPECT_EQ(target[16384].cint, 55);
  EXPECT_EQ(target.pageCount(), 4096);
}

TEST(Sparsevector, RestoreAfterCachedPageReadsRestoredContents) {
  // Guards the cached last page: the restore writes into existing pages in place, so a cached
  // page pointer stays valid and sees the restored bytes.
  Sparsevector<memory_word> image;
  image[10].cint = 1;
  auto data = serialised(image);
  Sparsevector<memory_word> target;
  target[10].cint = 2; // caches page 0
  ASSERT_EQ(restore(target, data), nullptr);
  EXPECT_EQ(target[10].cint, 1);
}

// Fixed pages: the words are at fixedBase()[i] whether or not their page is present; only
// present pages (made by a subscript, markPresent or a restore) go into the image, and pages
// beyond the fixed ones come from chunks as before.
TEST(Sparsevector, FixedPagesShareTheirWordsAndAreSavedOnceMarked) {
  Sparsevector<memory_word> mem(4);
  ASSERT_NE(mem.fixedBase(), nullptr);
  EXPECT_EQ(Sparsevector<memory_word>().fixedBase(), nullptr);
  mem.fixedBase()[3].cint = 33;               // page 0, not marked
  mem.fixedBase()[2 * 16384 + 1].cint = 21;   // page 2, not marked
  EXPECT_EQ(mem.presentPageCount(), 0);
  EXPECT_EQ(mem[3].cint, 33) << "a subscript reaches the same word (and makes page 0 present)";
  mem[5 * 16384].cint = 50; // page 5: beyond the fixed pages
  EXPECT_EQ(&mem[2 * 16384], mem.fixedBase() + 2 * 16384);
  mem.markPresent(2 * 16384, 3 * 16384 - 1); // page 2 only
  mem.markPresent(10, 5);                    // empty: nothing
  EXPECT_EQ(mem.presentPageCount(), 3);
  EXPECT_FALSE(mem.hasPage(1));
  EXPECT_FALSE(mem.hasPage(3));

  auto data = serialised(mem);
  EXPECT_EQ(data->size(), 8 + 8 + 3 * kPageBytes); // slots 0..7, pages 0, 2 and 5
  Sparsevector<memory_word> copy(4);
  copy.fixedBase()[16384].cint = 16; // page 1: absent from the image, kept
  ASSERT_EQ(restore(copy, data), nullptr);
  EXPECT_EQ(copy.fixedBase()[3].cint, 33);
  EXPECT_EQ(copy.fixedBase()[2 * 16384 + 1].cint, 21);
  EXPECT_EQ(copy[5 * 16384].cint, 50);
  EXPECT_EQ(copy.fixedBase()[16384].cint, 16);
  EXPECT_EQ(copy.presentPageCount(), 3);
}

// Released pages stay where they were and present, read as zeros as new pages do, are no longer
// backed by memory, and take writes again; fixed pages and chunk pages alike.
TEST(Sparsevector, ReleasedPagesStayPresentAndReadAsZero) {
  Sparsevector<memory_word> mem(4);
  int32_t const places[] = {3, 2 * 16384 + 1, 5 * 16384 + 7}; // two fixed pages, one in a chunk
  for (int32_t const p : places) {
    mem[p].cint = p + 1;
  }
  int64_t const present = mem.presentPageCount();
  memory_word* const chunkPage = &mem[5 * 16384];
  mem.releaseContents();
  EXPECT_EQ(mem.presentPageCount(), present);
  EXPECT_EQ(&mem[5 * 16384], chunkPage);
  long const page = ::sysconf(_SC_PAGESIZE);
  for (memory_word* const word : {mem.fixedBase(), chunkPage}) {
    unsigned char resident = 1;
    ASSERT_EQ(::mincore(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(word) / page * page), 1, &resident), 0);
    EXPECT_EQ(resident & 1, 0) << "given back";
  }
  for (int32_t const p : places) {
    EXPECT_EQ(mem[p].cint, 0) << p;
    mem[p].cint = -p;
    EXPECT_EQ(mem[p].cint, -p) << p;
  }
}

TEST(Sparsevector, WriteFailuresNameTheFailedPiece) {
  Sparsevector<memory_word> mem;
  mem[0].cint = 1;
  struct Case {
    uint64_t capacity;
    char const* message;
  } const cases[] = {
      {0, "Sparsevector::serialiseTo: failed to write allocated block count"},
      {8, "Sparsevector::serialiseTo: failed to write block allocated flag"},
      {9, "Sparsevector::serialiseTo: failed to write block"},
      {9 + kPageBytes - 1, "Sparsevector::serialiseTo: failed to write block"},
  };
  for (auto const& c : cases) {
    CappedWriter writer(c.capacity);
    auto error = mem.serialiseTo(writer);
    ASSERT_NE(error, nullptr) << c.capacity;
    EXPECT_EQ(error->message, c.message) << c.capacity;
  }
}

TEST(Sparsevector, ReadFailuresNameTheFailedPiece) {
  Sparsevector<memory_word> mem;
  mem[0].cint = 1;
  auto full = serialised(mem);
  struct Case {
    uint64_t length;
    char const* message;
  } const cases[] = {
      {4, "Sparsevector::initWithReader: failed to read allocated block count"},
      {8, "Sparsevector::initWithReader: failed to read block allocated flag"},
      {9 + 100, "Sparsevector::initWithReader: failed to read block"},
  };
  for (auto const& c : cases) {
    auto truncated = std::make_shared<hxc::Data>();
    truncated->appendBytes(full->ptr(), c.length);
    Sparsevector<memory_word> target;
    auto error = restore(target, truncated);
    ASSERT_NE(error, nullptr) << c.length;
    EXPECT_EQ(error->message, c.message) << c.length;
  }
}

TEST(Sparsevector, CorruptSlotCountCannotDemandAnAbsurdPageTable) {
  // Guards against a damaged image whose count claims 2^60 slots with a present page far
  // beyond any 32-bit index: the restore must fail instead of growing the table without end.
  std::vector<uint8_t> bytes(8, 0);
  uint64_t const count = uint64_t(1) << 60;
  std::memcpy(bytes.data(), &count, 8);
  bytes.resize(8 + 300000, 0); // 300000 absent slots ...
  bytes.push_back(1);          // ... then a present one at slot 300000
  auto data = std::make_shared<hxc::Data>();
  data->appendBytes(bytes.data(), bytes.size());
  Sparsevector<memory_word> target;
  auto error = restore(target, data);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, "Sparsevector::initWithReader: failed to read block");
  EXPECT_EQ(target.pageCount(), 1);
}

TEST(Sparsevector, ByteElementsUseSixteenKilobytePages) {
  Sparsevector<uint8_t> flags;
  flags[16384 * 2 + 1] = 1;
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  writer.initWithData(data);
  ASSERT_EQ(flags.serialiseTo(writer), nullptr);
  EXPECT_EQ(data->size(), 8u + 4u + 16384u); // slots 0..3, one present
}

} // namespace
