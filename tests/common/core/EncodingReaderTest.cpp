// Tests of hxc::EncodingReader: decoding one value at a time from a byte source.
#include "common/core/EncodingReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/core/Reader.h"
#include "common/core/String.h"

namespace hxc {
namespace {

// Result code of one readUsv call and the value it left behind. The defaulted equality lets whole
// vectors be compared, so one check covers the number of steps, their order and the value given by
// a failing call.
struct Step {
  int result;
  char32_t usv;
  bool operator==(Step const&) const = default;
};

// Decodes until the reader gives something other than kDecoded, recording every step.
std::vector<Step> decode(std::string const& bytes, Encoding encoding) {
  auto source = std::make_shared<BytesReader>();
  (void)source->safeInit(bytes.data(), bytes.size());
  EncodingReader reader;
  EXPECT_EQ(reader.safeInit(source), nullptr);
  // Has to follow safeInit, which puts the encoding back to UTF-8; set earlier, the choice would
  // be lost and each case would be decoded as UTF-8.
  reader.setCurrentEncoding(encoding);
  std::vector<Step> steps;
  // Ends on the first result other than kDecoded, so a reader that kept decoding without consuming
  // input would hang here instead of failing a comparison.
  for (;;) {
    // A marker that differs from the 0 expected by end and bad: if a failing call left its
    // argument untouched, 0xBAD would be recorded and the case would fail.
    char32_t usv = 0xBAD;
    int const result = reader.readUsv(usv);
    // Recorded before the result is tested, so the list includes the step that stopped the loop
    // and has at least one element.
    steps.push_back({result, usv});
    if (result != EncodingReader::kDecoded) {
      return steps;
    }
  }
}

// Clean end of input, as opposed to bad, which also covers input that stops in the middle of a
// value. Both expect the output to be set to 0.
constexpr Step end{EncodingReader::kNoInput, 0};
constexpr Step bad{EncodingReader::kInvalid, 0};
Step ok(char32_t usv) { return {EncodingReader::kDecoded, usv}; }

struct Case {
  char const* name;
  // Bytes holding a zero are built with an explicit length, because construction from a plain
  // literal stops at the first zero: "\x00\xDE" would become an empty string.
  std::string bytes;
  Encoding encoding;
  std::vector<Step> steps;
};

TEST(EncodingReader, ReadUsvDecodesEachEncodingAsSpecified) {
  // Surrogate example: 3D D8 00 DE in little-endian order gives units D83D and DE00, so 0x10000 +
  // 0x3D * 0x400 + 0x200 = 0x1F600. The UTF-8 rows pin a lenient decoder: a stray 80 yields 0x80
  // and the overlong C0 80 yields 0, yet a sequence cut short is invalid. In the single-byte sets
  // a byte without a mapping is invalid. The casts 25 and -1 lie just outside the enumeration at
  // either end, and fail on the first read instead of falling back to another encoding.
  std::vector<Case> const cases = {
      {"UTF-16LE pair", std::string("\x3D\xD8\x00\xDE", 4), Encoding::UTF16LE, {ok(0x1F600), end}},
      {"UTF-16BE BOM kept", std::string("\xFE\xFF\x00\x41", 4), Encoding::UTF16BE,
       {ok(0xFEFF), ok(0x41), end}},
      {"UTF-16BE private use", std::string("\xE0\x00", 2), Encoding::UTF16BE, {ok(0xE000), end}},
      {"UTF-16LE odd byte", std::string("\x41\x00\x42", 3), Encoding::UTF16LE, {ok(0x41), bad}},
      {"UTF-16LE trailing high", std::string("\x41\x00\x3D\xD8", 4), Encoding::UTF16LE,
       {ok(0x41), bad}},
      {"UTF-16LE lone low", std::string("\x00\xDE", 2), Encoding::UTF16LE, {bad}},
      {"UTF-16LE high then BMP", std::string("\x3D\xD8\x41\x00", 4), Encoding::UTF16LE, {bad}},
      {"UTF-32BE surrogate", std::string("\x00\x00\xD8\x00", 4), Encoding::UTF32BE, {bad}},
      {"UTF-32LE too large", std::string("\x00\x00\x11\x00", 4), Encoding::UTF32LE, {bad}},
      {"UTF-32LE stray bytes", std::string("\x41\x00\x00\x00\x42\x00", 6), Encoding::UTF32LE,
       {ok(0x41), bad}},
      {"UTF-32BE astral", std::string("\x00\x01\xF6\x00", 4), Encoding::UTF32BE, {ok(0x1F600), end}},
      {"UTF-8 stray continuation", "\x80", Encoding::UTF8, {ok(0x80), end}},
      {"UTF-8 truncated", "a\xC3", Encoding::UTF8, {ok('a'), bad}},
      {"UTF-8 euro", "\xE2\x82\xAC", Encoding::UTF8, {ok(0x20AC), end}},
      {"UTF-8 overlong NUL", std::string("\xC0\x80", 2), Encoding::UTF8, {ok(0), end}},
      {"WindowsLatin1 euro", "\x80\xED\xF0\xFF", Encoding::WindowsLatin1,
       {ok(0x20AC), ok(0xED), ok(0xF0), ok(0xFF), end}},
      {"WindowsLatin1 hole", "\x81", Encoding::WindowsLatin1, {bad}},
      {"ISOLatin3 hole", "a\xA5", Encoding::ISOLatin3, {ok('a'), bad}},
      {"ASCII high byte", "\x80", Encoding::ASCII, {bad}},
      {"NextStepLatin FE", "\xFE", Encoding::NextStepLatin, {bad}},
      {"WindowsBalticRim C1", "\x81\xA1", Encoding::WindowsBalticRim, {ok(0x81), bad}},
      {"WindowsLatin2 hole", "\x98", Encoding::WindowsLatin2, {bad}},
      {"DOSLatinUS", "\x80\x9B\x01", Encoding::DOSLatinUS, {ok(0xC7), ok(0xA2), ok(0x01), end}},
      {"DOSNordic", "\x9B", Encoding::DOSNordic, {ok(0xF8), end}},
      {"DOSLatin1Euro", "\xD5", Encoding::DOSLatin1Euro, {ok(0x20AC), end}},
      {"DOSLatin1", "\xD5", Encoding::DOSLatin1, {ok(0x131), end}},
      {"MacRoman", "\xDB\xF0\xC6", Encoding::MacRoman, {ok(0x20AC), ok(0xF8FF), ok(0x2206), end}},
      {"empty", "", Encoding::UTF16LE, {end}},
      {"unknown encoding", "abc", static_cast<Encoding>(25), {bad}},
      {"negative encoding", "abc", static_cast<Encoding>(-1), {bad}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(decode(c.bytes, c.encoding), c.steps) << c.name;
  }
}

TEST(EncodingReader, SafeInitResetsEncodingToUTF8) {
  std::string const bytes = "\xC3\xA9";
  auto source = std::make_shared<BytesReader>();
  (void)source->safeInit(bytes.data(), bytes.size());
  EncodingReader reader;
  // Set before safeInit so that the reset is visible. As ISOLatin1 the two bytes would read as
  // U+00C3 and U+00A9, so the single U+00E9 below shows that decoding itself went back to UTF-8,
  // not just the reported encoding.
  reader.setCurrentEncoding(Encoding::ISOLatin1);
  ASSERT_EQ(reader.safeInit(source), nullptr);
  EXPECT_EQ(reader.currentEncoding(), Encoding::UTF8);
  char32_t usv = 0;
  EXPECT_EQ(reader.readUsv(usv), EncodingReader::kDecoded);
  EXPECT_EQ(usv, U'\u00E9');
}

TEST(EncodingReader, EncodingMaySwitchBetweenReads) {
  // One byte E9 for ISOLatin1, then 00 E9 for UTF-16BE; both give U+00E9. The second read succeeds
  // only if the first consumed exactly one byte, so a reader that decoded ahead under the old
  // encoding would fail.
  std::string const bytes = std::string("\xE9", 1) + std::string("\x00\xE9", 2);
  auto source = std::make_shared<BytesReader>();
  (void)source->safeInit(bytes.data(), bytes.size());
  EncodingReader reader;
  ASSERT_EQ(reader.safeInit(source), nullptr);
  char32_t usv = 0;
  reader.setCurrentEncoding(Encoding::ISOLatin1);
  EXPECT_EQ(reader.readUsv(usv), EncodingReader::kDecoded);
  EXPECT_EQ(usv, U'\u00E9');
  reader.setCurrentEncoding(Encoding::UTF16BE);
  EXPECT_EQ(reader.readUsv(usv), EncodingReader::kDecoded);
  EXPECT_EQ(usv, U'\u00E9');
}

// Guards against a reader built around a null source crashing on its first read.
TEST(EncodingReader, NullSourceIsRefusedAndReadsAsEnded) {
  EncodingReader reader;
  auto error = reader.safeInit(nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message, String("EncodingReader::safeInit: no byte source"));
  // Non-zero at the start, so the 0 checked after the read must have been written by readUsv.
  char32_t usv = 7;
  EXPECT_EQ(reader.readUsv(usv), EncodingReader::kNoInput);
  EXPECT_EQ(usv, 0u);
  String out("x");
  // Reading everything treats the end of input as success, so a reader without a source gives
  // kDecoded and an empty string, whereas the single read above gives kNoInput. The old content
  // "x" is replaced.
  EXPECT_EQ(reader.readAllToString(out), EncodingReader::kDecoded);
  EXPECT_EQ(out.length(), 0u);
}

TEST(EncodingReader, ReadAllToStringEmptiesTheStringOnInvalidInput) {
  // In the second row "ab" decodes before the truncated C3 is met, yet the result is empty: a
  // failure discards what was already decoded. Empty input counts as success.
  for (auto const& [bytes, expected, result] :
       std::vector<std::tuple<std::string, std::u32string, int>>{
           {"ab\xC3\xA9", U"ab\u00E9", EncodingReader::kDecoded},
           {"ab\xC3", U"", EncodingReader::kInvalid},
           {"", U"", EncodingReader::kDecoded},
       }) {
    auto source = std::make_shared<BytesReader>();
    (void)source->safeInit(bytes.data(), bytes.size());
    EncodingReader reader;
    ASSERT_EQ(reader.safeInit(source), nullptr);
    String out("previous");
    EXPECT_EQ(reader.readAllToString(out), result);
    std::u32string got;
    // Compares decoded values, not bytes: the four bytes of the first row must come back as a
    // length of three.
    for (uint64_t i = 0; i < out.length(); ++i) {
      got.push_back(out.at(i));
    }
    EXPECT_EQ(got, expected);
  }
}

} // namespace
} // namespace hxc
