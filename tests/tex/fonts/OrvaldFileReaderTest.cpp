// Tests of hxt::OrvaldFileReader: widths, signs, fix_words, strings and the byte count.
#include "tex/fonts/OrvaldFileReader.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "common/core/Data.h"

namespace {

// Checks big-endian decoding against hand-made byte sequences, along with the reader's running
// byte count. Each test wraps its bytes in a Source, then builds an OrvaldFileReader over the
// DataReader inside it. Reads advance one shared position, so the order of calls within a test
// decides which bytes each expectation sees. The count follows the bytes requested, so it can
// exceed what the source holds.
struct Source {
  explicit Source(std::vector<uint8_t> bytes)
      : data(std::make_shared<hxc::Data>(bytes.data(), bytes.size())) {
    reader.initWithData(data);
  }
  // Declared before reader, so it is constructed first and destroyed last.
  std::shared_ptr<hxc::Data> data;
  hxc::DataReader reader;
};

struct IntegerCase {
  char const* name;
  std::vector<uint8_t> bytes;
  // The int64_t result holds both 4294967295 and negative values, so signed and unsigned reads
  // share one table.
  std::function<int64_t(hxt::OrvaldFileReader&)> read;
  int64_t expected;
};

TEST(OrvaldFileReader, ReadsBigEndianIntegersOfEveryWidthAndSign) {
  using R = hxt::OrvaldFileReader;
  // Signed rows subtract 2^(8 * width) once the top bit is set: 80 00 is 32768 - 65536 = -32768.
  // readPure turns a fix_word into 2^-16 units, dividing by 16: 0x00A00000 is 10485760, giving
  // 655360 = 10 * 65536. The last row pins rounding downwards, as -1/16 gives -1, not 0.
  std::vector<IntegerCase> const cases = {
      {"unsigned byte FF", {0xFF}, [](R& r) { return r.readUnsignedByte(); }, 255},
      {"signed byte FF", {0xFF}, [](R& r) { return r.readSignedByte(); }, -1},
      {"signed byte 7F", {0x7F}, [](R& r) { return r.readSignedByte(); }, 127},
      {"unsigned two", {0xFF, 0xFE}, [](R& r) { return r.readUnsignedTwo(); }, 65534},
      {"signed two", {0x80, 0x00}, [](R& r) { return r.readSignedTwo(); }, -32768},
      {"unsigned three", {0xFF, 0xFF, 0xFF}, [](R& r) { return r.readUnsignedThree(); }, 16777215},
      {"signed three 800000", {0x80, 0, 0}, [](R& r) { return r.readSignedThree(); }, -8388608},
      {"signed three 7FFFFF", {0x7F, 0xFF, 0xFF}, [](R& r) { return r.readSignedThree(); }, 8388607},
      {"unsigned four", {0xFF, 0xFF, 0xFF, 0xFF}, [](R& r) { return r.readUnsignedFour(); }, 4294967295},
      {"signed four", {0xFF, 0xFF, 0xFF, 0xFE}, [](R& r) { return r.readSignedFour(); }, -2},
      {"pure 10.0", {0x00, 0xA0, 0, 0}, [](R& r) { return r.readPure(); }, 655360},
      {"pure -1 ulp", {0xFF, 0xFF, 0xFF, 0xFF}, [](R& r) { return r.readPure(); }, -1},
  };
  for (IntegerCase const& c : cases) {
    // A fresh source per row makes the count below start from zero.
    Source source(c.bytes);
    hxt::OrvaldFileReader reader(source.reader);
    EXPECT_EQ(c.read(reader), c.expected) << c.name;
    EXPECT_EQ(reader.totalBytesRead(), c.bytes.size()) << c.name;
  }
}

TEST(OrvaldFileReader, ConvertsFixWordsToDoubles) {
  Source source({0x00, 0x10, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00});
  hxt::OrvaldFileReader reader(source.reader);
  // 0x00100000 is 2^20, the fix_word unit; 0x80000000 is -2^31, and -2^31 / 2^20 = -2048. Both are
  // exact in a double, so plain equality is enough.
  EXPECT_EQ(reader.readFixWordFloat(), 1.0);
  EXPECT_EQ(reader.readFixWordFloat(), -2048.0);
  EXPECT_EQ(hxt::OrvaldFileReader::convertTexPointToPostscriptPoint(1.0), 0.99626401);
}

TEST(OrvaldFileReader, CountsBytesRequestedPastTheEndAsZeros) {
  Source source({0x12, 0x34});
  hxt::OrvaldFileReader reader(source.reader);
  // The two absent bytes become the low-order ones, and still count.
  EXPECT_EQ(reader.readUnsignedFour(), 0x12340000u);
  EXPECT_EQ(reader.totalBytesRead(), 4u);
  EXPECT_TRUE(reader.endOfData());
  // Asked twice to show that the query itself adds nothing to the count.
  EXPECT_TRUE(reader.endOfData());
  EXPECT_EQ(reader.totalBytesRead(), 4u);
}

TEST(OrvaldFileReader, ReadsStringsAndCountsTheirLengthBytes) {
  Source source({0x00, 0x03, 'a', 'b', 'c', 'x', 'y'});
  hxt::OrvaldFileReader reader(source.reader);
  EXPECT_EQ(reader.readPrefixedString(), "");
  EXPECT_EQ(reader.totalBytesRead(), 1u);
  EXPECT_EQ(reader.readPrefixedString(), "abc");
  EXPECT_EQ(reader.readString(0), "");
  // 1 for the empty string's length byte, 1 + 3 for "abc", and 0 for the empty readString, which
  // has no length byte.
  EXPECT_EQ(reader.totalBytesRead(), 5u);
  EXPECT_EQ(reader.readString(2), "xy");
}

// Guards against a corrupt length (up to 4 GiB in the font formats) making the reader allocate
// or spin for bytes the source does not have.
TEST(OrvaldFileReader, StopsTakingStringBytesAtTheEndOfTheSource) {
  Source source({'a', 'b'});
  hxt::OrvaldFileReader reader(source.reader);
  EXPECT_EQ(reader.readString(uint64_t(1) << 40), "ab");
  EXPECT_EQ(reader.totalBytesRead(), uint64_t(1) << 40);
  EXPECT_TRUE(reader.endOfData());
}

} // namespace
