// Tests of hxc::EncodingWriter: encoding values into buffers and byte sinks.
#include "common/core/EncodingWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/Data.h"
#include "common/core/String.h"
#include "common/core/Writer.h"
#include "tests/common/TestSupport.h"

namespace hxc {
namespace {

using hxc::test::LimitedWriter;

// The bytes writeUsvToBuffer gives and its result code.
std::pair<std::string, int> encode(Encoding encoding, char32_t usv) {
  // Four bytes hold the longest forms, a UTF-32 value or a surrogate pair.
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // A wrong start value on purpose. The call must set count on refusal too, since the string below
  // is built from it: 0 gives the empty bytes the refused cases expect, while a leftover 99 would
  // read far beyond the buffer.
  std::size_t count = 99;
  int const result = EncodingWriter::writeUsvToBuffer(encoding, buffer, usv, count);
  return {std::string(reinterpret_cast<char*>(buffer), count), result};
}

TEST(EncodingWriter, WriteUsvToBufferEncodesOrRefusesAsSpecified) {
  constexpr int kOk = EncodingWriter::kWritten;
  constexpr int kNo = EncodingWriter::kRefused;
  struct Case {
    Encoding encoding;
    char32_t usv;
    std::string bytes;
    int result;
  };
  // A value missing from the target set is refused, not replaced: 0x20AC has a byte in ISOLatin9
  // but none in ISOLatin1. Surrogates and values above 0x10FFFF are refused even where the layout
  // could hold them, as in UTF-32. Encoding 99 is written as ISOLatin1, unlike in EncodingReader,
  // which reports unknown encodings as invalid.
  std::vector<Case> const cases = {
      {Encoding::ISOLatin1, 0x20AC, "", kNo},
      {Encoding::ISOLatin9, 0x20AC, "\xA4", kOk},
      {Encoding::MacRoman, 0x20AC, "\xDB", kOk},
      {Encoding::WindowsLatin1, 0x20AC, "\x80", kOk},
      {Encoding::WindowsLatin1, 0xFF, "\xFF", kOk},
      {Encoding::UTF8, 0x20AC, "\xE2\x82\xAC", kOk},
      {Encoding::UTF16LE, 0x1F600, std::string("\x3D\xD8\x00\xDE", 4), kOk},
      {Encoding::UTF16BE, 0xE9, std::string("\x00\xE9", 2), kOk},
      {Encoding::UTF32LE, 0x1F600, std::string("\x00\xF6\x01\x00", 4), kOk},
      {Encoding::UTF32BE, 0x41, std::string("\x00\x00\x00\x41", 4), kOk},
      {Encoding::ASCII, 0x7F, "\x7F", kOk},
      {Encoding::ASCII, 0x80, "", kNo},
      {Encoding::DOSLatin1Euro, 0x20AC, "\xD5", kOk},
      {Encoding::DOSLatin1, 0x20AC, "", kNo},
      {Encoding::WindowsBalticRim, 0x81, "\x81", kOk},
      {Encoding::UTF8, 0xD800, "", kNo},
      {Encoding::UTF16LE, 0xDFFF, "", kNo},
      {Encoding::UTF32BE, 0x110000, "", kNo},
      {Encoding::MacRoman, 0xD801, "", kNo}, // the undefined-byte marker never matches
      {static_cast<Encoding>(99), 0xE9, "\xE9", kOk}, // outside the enumeration: ISOLatin1
      {static_cast<Encoding>(99), 0x20AC, "", kNo},
  };
  for (auto const& c : cases) {
    auto const [bytes, result] = encode(c.encoding, c.usv);
    EXPECT_EQ(result, c.result) << encodingName(c.encoding) << " U+" << std::hex << uint32_t(c.usv);
    EXPECT_EQ(bytes, c.bytes) << encodingName(c.encoding) << " U+" << std::hex << uint32_t(c.usv);
  }
}

TEST(EncodingWriter, WriteUTF16UsvToBufferLaysOutPairsWithoutRangeCheck) {
  uint8_t buffer[4];
  std::size_t count = 0;
  // The lowest value that needs a pair: subtracting 0x10000 leaves 0, so the units are the bare
  // bases D800 and DC00. With false the high byte of each unit comes first, with true the low
  // byte.
  EXPECT_EQ(EncodingWriter::writeUTF16UsvToBuffer(buffer, 0x10000, false, count), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count),
            std::string("\xD8\x00\xDC\x00", 4));
  // A lone surrogate is laid out as one ordinary unit here, while writeUsvToBuffer refuses it.
  // Code calling this method directly has to check the range itself.
  EXPECT_EQ(EncodingWriter::writeUTF16UsvToBuffer(buffer, 0xD800, true, count), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), std::string("\x00\xD8", 2));
}

TEST(EncodingWriter, WriteUsvLeavesEarlierBytesWhenTheSinkRefuses) {
  // Room for two bytes, while U+20AC takes three in UTF-8, the encoding in force after safeInit.
  // The write is not undone: E2 82 stays in the sink although the result is kRefused, so a refusal
  // does not mean that nothing was written.
  auto sink = std::make_shared<LimitedWriter>(2);
  EncodingWriter writer;
  ASSERT_EQ(writer.safeInit(sink), nullptr);
  EXPECT_EQ(writer.writeUsv(0x20AC), EncodingWriter::kRefused);
  EXPECT_EQ(sink->text(), "\xE2\x82");
}

TEST(EncodingWriter, WriteStringStopsAtTheFirstUnencodableValue) {
  auto data = std::make_shared<Data>();
  auto sink = std::make_shared<DataWriter>();
  sink->initWithData(data);
  EncodingWriter writer;
  writer.setCurrentEncoding(Encoding::UTF16BE); // lost by safeInit
  ASSERT_EQ(writer.safeInit(sink), nullptr);
  EXPECT_EQ(writer.currentEncoding(), Encoding::UTF8);
  writer.setCurrentEncoding(Encoding::ASCII);
  // Split in two literals because c and d are hex digits: joined, the escape would run on as
  // \xA9cd.
  String text("ab\xC3\xA9" "cd");
  // ASCII takes a and b, then refuses U+00E9. The bytes already written stay, and "cd" is not
  // attempted even though ASCII could encode it.
  EXPECT_EQ(writer.writeString(text), EncodingWriter::kRefused);
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(data->ptr()), data->size()), "ab");
  // An empty string succeeds without writing, even right after a refusal; the size remains 2.
  EXPECT_EQ(writer.writeString(String()), EncodingWriter::kWritten);
  EXPECT_EQ(data->size(), 2u);
}

// Guards against a writer built around a null sink crashing on its first write.
TEST(EncodingWriter, NullSinkIsRefusedAndRefusesEveryValue) {
  EncodingWriter writer;
  auto error = writer.safeInit(nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, String("EncodingWriter::safeInit: no byte sink"));
  // The failed safeInit leaves an object that can still be called: it refuses even a plain letter.
  EXPECT_EQ(writer.writeUsv('a'), EncodingWriter::kRefused);
  EXPECT_EQ(writer.writeString(String("a")), EncodingWriter::kRefused);
}

} // namespace
} // namespace hxc
