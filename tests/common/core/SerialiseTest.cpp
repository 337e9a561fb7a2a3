// Tests of the binary serialisation format: primitives, byte data, the two string forms, their
// failures over every reader kind, and hxc::copyReader.
#include "common/core/Serialise.h"

#include <bit>
#include <limits>

#include <gtest/gtest.h>

#include "common/core/Data.h"
#include "tests/common/core/ByteTestSupport.h"

namespace hxc {
namespace {

using test::Bytes;
using test::bytesOf;
using test::messageOf;
using test::readerKinds;

// Every field at its natural width, little-endian, no padding. Other parts of the system (the
// engine's snapshots, the collaboration protocol) rely on these exact bytes.
constexpr char kRecordHex[] =
    "01"                                                 // bool true
    "7F"                                                 // uint8 0x7F
    "FEFFFFFF"                                           // int32 -2
    "04030201"                                           // uint32 0x01020304
    "AC200000"                                           // char32_t U+20AC
    "FDFFFFFFFFFFFFFF"                                   // int64 -3
    "0807060504030201"                                   // uint64 0x0102030405060708
    "000000000000F83F"                                   // double 1.5
    "0200000000000000" "AABB"                            // byte data AA BB
    "0500000000000000" "C3A9E282AC"                      // string byte form of "é€"
    "0200000000000000" "E9000000" "AC200000";            // prefixed string "é€"

// Two code points in five UTF-8 bytes, so the two string forms differ in their count: the byte
// form stores 5, the prefixed form 2.
char const kText[] = "\xC3\xA9\xE2\x82\xAC"; // "é€"

// A writer together with the Data it fills, so a test can write through the one and inspect the
// other. The Data starts empty, and the member initialiser creates it before the constructor body
// hands it to the writer.
struct Sink {
  std::shared_ptr<Data> data = std::make_shared<Data>();
  DataWriter writer;
  Sink() { writer.initWithData(data); }
};

TEST(Serialise, RecordMatchesTheByteExactLayout) {
  Sink sink;
  Writer& w = sink.writer;
  // The explicit template arguments fix the width of each field. Left to deduction, a literal such
  // as 0x7F would be an int and take four bytes in place of one.
  ASSERT_EQ(writeBinary<bool>(true, w), nullptr);
  ASSERT_EQ(writeBinary<uint8_t>(0x7F, w), nullptr);
  ASSERT_EQ(writeBinary<int32_t>(-2, w), nullptr);
  ASSERT_EQ(writeBinary<uint32_t>(0x01020304, w), nullptr);
  ASSERT_EQ(writeBinary<char32_t>(U'\u20AC', w), nullptr);
  ASSERT_EQ(writeBinary<int64_t>(-3, w), nullptr);
  ASSERT_EQ(writeBinary<uint64_t>(0x0102030405060708, w), nullptr);
  ASSERT_EQ(writeBinary<double>(1.5, w), nullptr);
  ASSERT_EQ(Data("\xAA\xBB", 2).serialiseTo(w), nullptr);
  String const text(kText);
  std::string const utf8 = text.getStdString();
  // The byte form is the string's UTF-8 written as plain byte data: an 8-byte length of 5, then
  // the five bytes, 13 in all.
  ASSERT_EQ(Data(utf8.data(), utf8.size()).serialiseTo(w), nullptr);
  // The prefixed form is an 8-byte count of code points, then four bytes for each: 8 + 2 * 4 = 16
  // bytes here.
  ASSERT_EQ(writePrefixedString(text, w), nullptr);
  EXPECT_EQ(sink.data->encodeAsHex(), kRecordHex);

  // Read back in the same order.
  DataReader r;
  // The format carries no type tags or field names, so the reads must repeat the order and types
  // of the writes; one wrong width would shift each field after it.
  r.initWithData(sink.data);
  EXPECT_EQ(readBinary<bool>(r).first, true);
  EXPECT_EQ(readBinary<uint8_t>(r).first, 0x7F);
  EXPECT_EQ(readBinary<int32_t>(r).first, -2);
  EXPECT_EQ(readBinary<uint32_t>(r).first, 0x01020304u);
  EXPECT_EQ(readBinary<char32_t>(r).first, U'\u20AC');
  EXPECT_EQ(readBinary<int64_t>(r).first, -3);
  EXPECT_EQ(readBinary<uint64_t>(r).first, 0x0102030405060708u);
  EXPECT_EQ(readBinary<double>(r).first, 1.5);
  Data bytes;
  ASSERT_EQ(bytes.initWithReader(r), nullptr);
  EXPECT_EQ(bytesOf(bytes), (Bytes{0xAA, 0xBB}));
  Data stringBytes;
  ASSERT_EQ(stringBytes.initWithReader(r), nullptr);
  EXPECT_EQ(String(stringBytes).getStdString(), kText);
  auto [prefixed, error] = readPrefixedString(r);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(prefixed.getStdString(), kText);
  // Shows that the reads consumed exactly as many bytes as the writes produced.
  EXPECT_TRUE(r.eof());
}

TEST(Serialise, DirectWriteDataGivesTheSameBytesAsThePrimitives) {
  if constexpr (std::endian::native != std::endian::little) {
    GTEST_SKIP() << "direct copies of the value's bytes are little-endian only on such hosts";
  }
  // One sink receives the values' memory as it stands, the other the output of writeBinary; equal
  // hex means that either way of writing can be read back by the same code.
  Sink direct, primitive;
  double const x = -0.25;
  int32_t const i = 123456789;
  uint64_t const n = 0xFEDCBA9876543210;
  ASSERT_TRUE(direct.writer.writeData(&x, 8));
  ASSERT_TRUE(direct.writer.writeData(&i, 4));
  ASSERT_TRUE(direct.writer.writeData(&n, 8));
  ASSERT_EQ(writeBinary(x, primitive.writer), nullptr);
  ASSERT_EQ(writeBinary(i, primitive.writer), nullptr);
  ASSERT_EQ(writeBinary(n, primitive.writer), nullptr);
  EXPECT_EQ(direct.data->encodeAsHex(), primitive.data->encodeAsHex());
}

TEST(Serialise, ReadBinaryAssemblesLittleEndian) {
  uint8_t const bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  BytesReader reader;
  (void)reader.safeInit(bytes, sizeof bytes);
  auto [value, error] = readBinary<uint64_t>(reader);
  EXPECT_EQ(error, nullptr);
  // The first byte is the least significant: 1 ends up in the lowest eight bits and 8 in the
  // highest.
  EXPECT_EQ(value, 0x0807060504030201u);
}

TEST(Serialise, WritePrefixedStringLayout) {
  struct Case {
    String text;
    char const* hex;
  };
  // The last case has five UTF-8 bytes but a count of 2: the letter a is stored as 61000000 and
  // U+1F600 as 00F60100.
  Case const cases[] = {
      {String(), "0000000000000000"},
      {String("\xC3\xA9"), "0100000000000000E9000000"},
      {String("a\xF0\x9F\x98\x80"), "020000000000000061000000" "00F60100"}, // beyond the BMP
  };
  for (auto const& c : cases) {
    Sink sink;
    ASSERT_EQ(writePrefixedString(c.text, sink.writer), nullptr);
    EXPECT_EQ(sink.data->encodeAsHex(), c.hex);
    DataReader reader;
    reader.initWithData(sink.data);
    auto [text, error] = readPrefixedString(reader);
    EXPECT_EQ(error, nullptr) << c.hex;
    EXPECT_EQ(text.getStdString(), c.text.getStdString());
  }
}

TEST(Serialise, WriteFailuresNameTheirField) {
  // A writer that takes a fixed number of bytes.
  struct LimitedWriter : Writer {
    explicit LimitedWriter(uint64_t room) : room(room) {}
    // The first test stops the decrement at zero, where the unsigned room would wrap round to a
    // huge value. With room 1 the call returns true and leaves 0; the next returns false.
    bool writeByte(uint8_t) override { return room > 0 && room-- > 0; }
    uint64_t room;
  };
  LimitedWriter none(0);
  EXPECT_EQ(messageOf(writeBinary<uint32_t>(1, none)), "Unable to write to writer");
  // Room runs out inside the value: three of its four bytes are taken, and the error is the same
  // as when none is.
  LimitedWriter three(3);
  EXPECT_EQ(messageOf(writeBinary<uint32_t>(1, three)), "Unable to write to writer");
  // One byte short of the 8-byte count, so the failure is reported for the length prefix.
  LimitedWriter seven(7);
  EXPECT_EQ(messageOf(writePrefixedString(String("ab"), seven)),
            "writePrefixedString: Unable to write length prefix: Unable to write to writer");
  // Room for 14 bytes: the count takes 8 and the first character 4, which leaves 2 of the 4 that
  // the second one needs.
  LimitedWriter twelve(14);
  EXPECT_EQ(messageOf(writePrefixedString(String("ab"), twelve)),
            "writePrefixedString: Unable to write character: Unable to write to writer");
}

// Truncated input gives each reading operation's own error, whatever reader carries the bytes.
TEST(Serialise, TruncatedInputFailsCleanlyOverEveryReader) {
  // Shared by the prefixed-string cases below: a cut in the count and a cut in a character give
  // the same message.
  std::string const prefixError = "Error reading prefix for string: Insufficient bytes left to read";
  for (auto const& kind : readerKinds()) {
    SCOPED_TRACE(kind.name);
    std::vector<std::shared_ptr<void>> keep;

    auto reader = kind.make({1, 0, 0}, keep);
    auto [value, valueError] = readBinary<uint32_t>(*reader);
    EXPECT_EQ(messageOf(valueError), "Insufficient bytes left to read");

    // Five bytes cannot fill the 8-byte length, so the read fails before any data is asked for.
    reader = kind.make({1, 2, 3, 4, 5}, keep);
    Data data;
    EXPECT_EQ(messageOf(data.initWithReader(*reader)), "Data::initWithReader: unable to read length");

    // The length reads as 10 but only four bytes follow, so this time the data part fails.
    reader = kind.make({10, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, keep);
    EXPECT_EQ(messageOf(data.initWithReader(*reader)), "Data::initWithReader: unable to read data");

    // A corrupt count of 2^64 - 1 fails when the bytes run out, without allocating for it.
    reader = kind.make({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1}, keep);
    EXPECT_EQ(messageOf(data.initWithReader(*reader)), "Data::initWithReader: unable to read data");
    // The count itself is complete here; the read of the first character fails, and the string
    // returned with the error is empty.
    reader = kind.make({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, keep);
    auto [none, hugeError] = readPrefixedString(*reader);
    EXPECT_EQ(messageOf(hugeError), prefixError);
    EXPECT_EQ(none.length(), 0u);

    reader = kind.make({1, 0, 0, 0, 0}, keep);
    auto [empty, countError] = readPrefixedString(*reader);
    EXPECT_EQ(messageOf(countError), prefixError);
    EXPECT_EQ(empty.length(), 0u);

    // Count 2, then a whole code point 0x41 and only two of the four bytes of the next.
    reader = kind.make({2, 0, 0, 0, 0, 0, 0, 0, 0x41, 0, 0, 0, 0x42, 0}, keep);
    auto [partial, charError] = readPrefixedString(*reader);
    EXPECT_EQ(messageOf(charError), prefixError);
    EXPECT_EQ(partial.getStdString(), "A") << "the code points read so far";
  }
}

TEST(Serialise, CopyReaderCopiesUntilTheEndOrARefusal) {
  Bytes const bytes = test::randomBytes(1000, 12);
  BytesReader atEnd;
  (void)atEnd.safeInit(nullptr, 0);
  Sink empty;
  // A source already at its end counts as a successful copy of nothing.
  EXPECT_TRUE(copyReader(atEnd, empty.writer));
  EXPECT_EQ(empty.data->size(), 0u);

  BytesReader reader;
  (void)reader.safeInit(bytes.data(), bytes.size());
  Sink all;
  EXPECT_TRUE(copyReader(reader, all.writer));
  EXPECT_TRUE(bytesOf(*all.data) == bytes);

  (void)reader.safeInit(bytes.data(), bytes.size());
  DataWriter refusing; // no data: refuses every byte
  // The reader was set up afresh because the copy above used up its bytes. With bytes still to
  // copy, false marks a refusal by the writer, as distinct from reaching the end.
  EXPECT_FALSE(copyReader(reader, refusing));
}

} // namespace
} // namespace hxc
