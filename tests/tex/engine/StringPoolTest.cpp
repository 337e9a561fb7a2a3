// Tests of hxt::StringPool (growth, ceilings, snapshot form) and of the built-in string table.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "common/core/Data.h"
#include "common/core/Reader.h"
#include "tests/common/TestSupport.h"
#include "tex/engine/StringPool.h"
#include "tex/engine/generated/BuiltinStrings.h"

namespace {

using hxt::StringPool;

// Exercises StringPool on its own, without an engine, and then checks the generated table of
// built-in strings. The tests set pool_ptr and str_ptr by hand where an engine would have advanced
// them, because room is requested relative to these two, and then look at the array sizes, the
// contents and the messages given to the handler. Snapshots go through a writer into memory and
// back through a reader, whole, cut short or with impossible counts. The table tests pin string
// numbers and the character total that the engine's pool tests build on.
std::shared_ptr<StringPool> makePool(std::vector<std::string>* messages = nullptr) {
  auto pool = std::make_shared<StringPool>();
  // The handler only records and returns, so refusing is left to the pool. It holds a bare pointer
  // to the vector, which therefore has to outlive the pool; the tests declare it first.
  EXPECT_EQ(pool->safeInit([messages](hxc::String const& message) {
    if (messages) {
      messages->push_back(message.getStdString());
    }
  }),
            nullptr);
  return pool;
}

TEST(StringPool, EnsureAllocatedGrowsWithSlackAndKeepsContents) {
  auto pool = makePool();
  pool->ensureAllocated(10);
  EXPECT_EQ(pool->poolSize(), 10u + StringPool::kGrowthSlack);
  pool->setPoolCharacter(3, 0x3bb);
  // The need is pool_ptr plus the request. 100 entries alone would fit in the 2058 there, but 2000
  // + 100 do not, so the array grows to 2100 + 2048 = 4148.
  pool->pool_ptr = 2000;
  pool->ensureAllocated(100); // 2100 entries needed, 2058 there
  EXPECT_EQ(pool->poolSize(), 2100u + StringPool::kGrowthSlack);
  EXPECT_EQ(pool->poolCharacter(3), 0x3bbu);
  EXPECT_EQ(pool->poolCharacter(2099), 0u) << "new entries are zero";
  uint64_t const size = pool->poolSize();
  pool->ensureAllocated(1); // already room: no growth
  EXPECT_EQ(pool->poolSize(), size);
}

TEST(StringPool, EnsureAllocatedStringSizesByTheStringNumber) {
  auto pool = makePool();
  pool->str_ptr = 65535; // Unicode mode numbers strings from 65535 on
  pool->ensureAllocatedString(1);
  // One new string needs its own start and the one after it, which marks its end: indexes up to
  // 65536, or 65537 entries before the slack. The full string number counts here, without taking
  // off 65535.
  EXPECT_EQ(pool->startCount(), 65535u + 2 + StringPool::kGrowthSlack);
}

// Regression: a handler that returns must not let the pool grow past its ceiling (or try a
// multi-gigabyte allocation for a wrapped request) and then be written past its end.
TEST(StringPool, CeilingCallsTheHandlerAndRefusesToGrow) {
  std::vector<std::string> messages;
  auto pool = makePool(&messages);
  // Only the pointer is set, so no storage is needed to get near the ceiling. kCeiling - 10 plus
  // 10 reaches it exactly, and that is already too much.
  pool->pool_ptr = static_cast<int32_t>(StringPool::kCeiling) - 10;
  EXPECT_THROW(pool->ensureAllocated(10), std::length_error);
  EXPECT_EQ(pool->poolSize(), 0u);
  // With the extra start for the end of the string the need is kCeiling - 2 + 1 + 1, again exactly
  // the ceiling.
  pool->str_ptr = static_cast<int32_t>(StringPool::kCeiling) - 2;
  EXPECT_THROW(pool->ensureAllocatedString(1), std::length_error);
  EXPECT_EQ(pool->startCount(), 0u);
  // Back to 0, so that the next refusal can come only from the negative request and not from the
  // pointer.
  pool->pool_ptr = 0;
  EXPECT_THROW(pool->ensureAllocated(-1), std::length_error) << "a negative request wraps";
  // One message for each refusal, in call order. The handler returned each time, so it was the
  // exception that kept the caller from going on without room.
  EXPECT_EQ(messages, (std::vector<std::string>{"String pool characters out of space",
                                                "String pool starts out of space",
                                                "String pool characters out of space"}));
}

// A released pool is a new one with its handler: empty, both pointers 0, filled again as before.
TEST(StringPool, ReleaseLeavesANewPoolThatKeepsItsHandler) {
  std::vector<std::string> messages;
  auto pool = makePool(&messages);
  ASSERT_TRUE(pool->prepareForFormatLoad(5000, 300));
  pool->pool_ptr = 4000;
  pool->str_ptr = 250;
  pool->release();
  EXPECT_EQ(pool->poolSize(), 0u);
  EXPECT_EQ(pool->startCount(), 0u);
  EXPECT_EQ(pool->pool_ptr, 0);
  EXPECT_EQ(pool->str_ptr, 0);
  // 10 plus the slack, and not the earlier 5000, shows that the old array is really gone.
  pool->ensureAllocated(10);
  EXPECT_EQ(pool->poolSize(), 10u + StringPool::kGrowthSlack);
  EXPECT_EQ(pool->poolCharacter(9), 0u);
  // Nearing the ceiling again proves that the handler given before release() is still called.
  pool->pool_ptr = static_cast<int32_t>(StringPool::kCeiling) - 10;
  EXPECT_THROW(pool->ensureAllocated(10), std::length_error);
  EXPECT_EQ(messages, std::vector<std::string>{"String pool characters out of space"});
}

TEST(StringPool, PrepareForFormatLoadGrowsButNeverShrinks) {
  auto pool = makePool();
  // Sizes are taken exactly as asked, with no slack, unlike in ensureAllocated.
  EXPECT_TRUE(pool->prepareForFormatLoad(100, 50));
  EXPECT_EQ(pool->poolSize(), 100u);
  EXPECT_EQ(pool->startCount(), 50u);
  // A smaller request succeeds and leaves both arrays as they are.
  EXPECT_TRUE(pool->prepareForFormatLoad(10, 5));
  EXPECT_EQ(pool->poolSize(), 100u);
  EXPECT_EQ(pool->startCount(), 50u);
  // A corrupt format asking for billions of entries is refused before allocating.
  EXPECT_FALSE(pool->prepareForFormatLoad(uint64_t{1} << 40, 5));
  EXPECT_EQ(pool->poolSize(), 100u);
}

// Writes the pool into a fresh memory block. The expectations do not stop the test, so the block
// comes back even if writing failed.
std::shared_ptr<hxc::Data> snapshotOf(StringPool const& pool) {
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  EXPECT_TRUE(writer.initWithData(data));
  EXPECT_EQ(pool.serialiseTo(writer), nullptr);
  return data;
}

TEST(StringPool, SnapshotRestoresExactSizesIntoAPoolOfAnySize) {
  auto source = makePool();
  source->ensureAllocated(5);
  source->ensureAllocatedString(3);
  for (int32_t i = 0; i < 5; ++i) {
    source->setPoolCharacter(i, 0x41u + static_cast<uint32_t>(i));
  }
  // String 0 covers entries 0 to 4; the start of string 1 is also the end of string 0.
  source->stringStart(1) = 5;
  source->pool_ptr = 5;
  source->str_ptr = 1;
  auto data = snapshotOf(*source);
  // The layout is an 8-byte count and 4 bytes an entry for the characters, the same for the
  // starts, then two 4-byte ends. The slack is written too: with 2053 characters and 2052 starts
  // this makes 8 + 8212 + 8 + 8208 + 8 = 16444 bytes.
  EXPECT_EQ(data->size(), 8 + 4 * source->poolSize() + 8 + 4 * source->startCount() + 4 + 4);

  // Targets that are empty, too small and too large: restoring takes the snapshot's sizes, so
  // here, unlike in prepareForFormatLoad, a larger array does shrink.
  for (uint64_t targetSize : {uint64_t{0}, uint64_t{3}, uint64_t{100000}}) {
    auto target = makePool();
    ASSERT_TRUE(target->prepareForFormatLoad(targetSize, targetSize));
    hxc::DataReader reader;
    ASSERT_TRUE(reader.initWithData(data));
    ASSERT_EQ(target->restoreFrom(reader), nullptr);
    EXPECT_EQ(target->poolSize(), source->poolSize());
    EXPECT_EQ(target->startCount(), source->startCount());
    EXPECT_EQ(target->pool_ptr, 5);
    EXPECT_EQ(target->str_ptr, 1);
    EXPECT_EQ(target->poolCharacter(4), 0x45u);
    EXPECT_EQ(target->stringStart(1), 5);
    EXPECT_TRUE(reader.eof());
  }
}

TEST(StringPool, SerialiseNamesTheItemThatCouldNotBeWritten) {
  auto pool = makePool();
  pool->ensureAllocated(1);
  pool->ensureAllocatedString(0);
  uint64_t const poolBytes = 8 + 4 * pool->poolSize();
  uint64_t const startBytes = 8 + 4 * pool->startCount();
  struct Case {
    uint64_t capacity;
    char const* message;
  };
  // Each capacity ends exactly where an item begins, so everything before that item fits and the
  // item itself is the first to fail. A changed order or width of the items would show up as a
  // wrong name.
  Case const cases[] = {
      {0, "StringPool::serialiseTo: unable to write string pool size"},
      {8, "StringPool::serialiseTo: unable to write string pool data"},
      {poolBytes, "StringPool::serialiseTo: unable to write string start size"},
      {poolBytes + 8, "StringPool::serialiseTo: unable to write string start data"},
      {poolBytes + startBytes, "StringPool::serialiseTo: unable to write string pool end"},
      {poolBytes + startBytes + 4, "StringPool::serialiseTo: unable to write string starts end"},
  };
  for (Case const& c : cases) {
    hxc::test::LimitedWriter writer(c.capacity);
    auto error = pool->serialiseTo(writer);
    ASSERT_NE(error, nullptr) << c.capacity;
    EXPECT_EQ(error->message.getStdString(), c.message);
  }
}

TEST(StringPool, RestoreNamesTheItemThatCouldNotBeRead) {
  auto source = makePool();
  source->ensureAllocated(1);
  source->ensureAllocatedString(0);
  // The end has to lie within the array, or the restore would fail for that reason and not for the
  // missing bytes.
  source->pool_ptr = 1;
  auto full = snapshotOf(*source);
  uint64_t const poolBytes = 8 + 4 * source->poolSize();
  uint64_t const startBytes = 8 + 4 * source->startCount();
  struct Case {
    uint64_t length;
    char const* item;
  };
  // Most cuts fall inside an item: 4 leaves half of the 8-byte size, 100 leaves 92 bytes of the
  // data, and poolBytes + 9 leaves the second size whole with one byte of starts. The last cut
  // falls between the two ends.
  Case const cases[] = {
      {4, "string pool size"},
      {100, "string pool data"},
      {poolBytes + 2, "string start size"},
      {poolBytes + 9, "string start data"},
      {poolBytes + startBytes + 1, "string pool end"},
      {poolBytes + startBytes + 4, "string starts end"},
  };
  for (Case const& c : cases) {
    auto truncated = std::make_shared<hxc::Data>();
    hxc::DataWriter writer;
    ASSERT_TRUE(writer.initWithData(truncated));
    ASSERT_TRUE(writer.writeData(full->ptr(), c.length));
    hxc::DataReader reader;
    ASSERT_TRUE(reader.initWithData(truncated));
    auto target = makePool();
    auto error = target->restoreFrom(reader);
    ASSERT_NE(error, nullptr) << c.item;
    EXPECT_EQ(error->message.getStdString(),
              std::string("StringPool::restoreFrom: unable to read ") + c.item);
  }
}

// Regression: a corrupt image must not make the pool allocate gigabytes or leave pool_ptr
// outside the array, where the next append would write.
TEST(StringPool, RestoreRefusesImpossibleCountsAndEnds) {
  auto data = std::make_shared<hxc::Data>();
  hxc::DataWriter writer;
  ASSERT_TRUE(writer.initWithData(data));
  // The image holds nothing but this count, and the error must name the size and not the data: the
  // count is refused before any entry is read.
  uint64_t const huge = uint64_t{1} << 40;
  ASSERT_TRUE(writer.writeData(&huge, sizeof huge));
  hxc::DataReader reader;
  ASSERT_TRUE(reader.initWithData(data));
  auto pool = makePool();
  auto error = pool->restoreFrom(reader);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString(), "StringPool::restoreFrom: unable to read string pool size");

  auto source = makePool();
  source->ensureAllocated(1);
  source->ensureAllocatedString(0);
  // One past the array's size. Writing does not check this, so the bad end reaches the snapshot
  // and the restore has to catch it.
  source->pool_ptr = static_cast<int32_t>(source->poolSize()) + 1;
  auto image = snapshotOf(*source);
  hxc::DataReader imageReader;
  ASSERT_TRUE(imageReader.initWithData(image));
  error = pool->restoreFrom(imageReader);
  ASSERT_NE(error, nullptr);
  EXPECT_NE(error->message.getStdString().find("string pool end"), std::string::npos);
}

TEST(BuiltinStrings, TableKeepsTheAnchoredNumbers) {
  EXPECT_EQ(hxt::kBuiltinStringCount, 1148);
  EXPECT_EQ(hxt::kFirstBuiltinString + hxt::kBuiltinStringCount - 1, 1403);
  struct Anchor {
    int32_t number;
    char const* text;
  };
  // A string added or removed in the table would move all later numbers, which these anchors would
  // show. "buffer size" stands both under its constant and as 257, which ties the generated
  // constant to the number.
  Anchor const anchors[] = {
      {256, ".1"},
      {hxt::kStrBufferSize, "buffer size"},
      {257, "buffer size"},
      {258, "pool size"},
      {259, "number of strings"},
      {260, "???"},
      {261, "m2d5c2l5x2v5i"},
      {262, "End of file on the terminal!"},
      {263, "! "},
      {338, ""},
      {747, "fontname"},
      {748, "pdfstrcmp"},
      {749, "hxtexinspectint"},
      {750, "jobname"},
      {793, "{case "},
      {794, ".dgst"},
      {795, "input file name"},
      {1402, "displaywidowpenalties"},
      {1403, "ifincsname"},
  };
  for (Anchor const& a : anchors) {
    // The lookup counts from 0, so 256 becomes 0 and 1403 becomes 1147; -1 and 1148 below are the
    // first indexes outside on either side.
    EXPECT_EQ(hxt::builtinStringText(a.number - hxt::kFirstBuiltinString), a.text) << a.number;
  }
  EXPECT_EQ(hxt::builtinStringText(-1), "");
  EXPECT_EQ(hxt::builtinStringText(hxt::kBuiltinStringCount), "");
}

TEST(BuiltinStrings, FixturesAreUniquePrintableAndAtMost64Long) {
  auto const& fixtures = hxt::getStringPoolFixtures();
  ASSERT_EQ(fixtures.size(), 1148u);
  std::set<std::string> seen;
  uint64_t characters = 0;
  uint64_t longest = 0;
  for (size_t i = 0; i < fixtures.size(); ++i) {
    std::string const text = fixtures[i].getStdString();
    EXPECT_TRUE(seen.insert(text).second) << "duplicate " << text;
    for (char c : text) {
      // Printable ASCII is one byte a character, which is why the length in characters can be
      // compared with the byte count below.
      EXPECT_TRUE(c >= 32 && c <= 126) << text;
    }
    EXPECT_EQ(fixtures[i].length(), text.size());
    characters += text.size();
    longest = std::max<uint64_t>(longest, text.size());
  }
  // The total must agree with the generated constant, from which the expected pool_ptr of a
  // started engine is worked out.
  EXPECT_EQ(characters, static_cast<uint64_t>(hxt::kBuiltinStringCharacters));
  EXPECT_EQ(longest, 64u);
  EXPECT_EQ(fixtures[hxt::kStrMathSpacing - 256].length(), 64u) << "the math spacing table";
}

} // namespace
