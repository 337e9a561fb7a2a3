// Tests of the platform text encodings beyond hxc::Encoding (checked against iconv on the same
// text) and of Unicode normalisation.
#include "common/platform/PlatformEncodings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/core/Data.h"
#include "common/core/String.h"
#include "tests/common/core/PeerProcess.h"

namespace hxc {
namespace {

using peer::peerAvailable;
using peer::runPeer;

// Converts text to numbered platform encodings and back, and normalises Unicode text, comparing
// results with iconv or with fixed expectations. Encoding yields a Data pointer that is null on
// refusal, and decoding yields a pair of text and success flag, so the tests check both refusal
// signals. Small helpers turn Strings and Data into standard strings for comparison. The iconv
// test stops at once if that program cannot be run; the others need no peer.
String encodingsStringOf(std::u32string const& codepoints) {
  String text;
  text.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  return text;
}

std::u32string encodingsCodepointsOf(String const& text) {
  std::u32string out;
  for (uint64_t i = 0; i < text.length(); ++i) {
    out.push_back(text.at(i));
  }
  return out;
}

// Null becomes the text "<null>", so a refused conversion cannot be mistaken for one that gave
// zero bytes, and a failed comparison prints readably.
std::string bytesOf(std::shared_ptr<Data> const& data) {
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "<null>";
}

std::shared_ptr<Data> dataOf(std::string const& bytes) {
  // The size is passed explicitly, so zero bytes inside the input, as in UTF-16 data, count as
  // content.
  return std::make_shared<Data>(bytes.data(), bytes.size());
}

TEST(PlatformEncodings, ConvertedEncodingsAgreeWithIconvAndRoundTrip) {
  ASSERT_TRUE(peerAvailable("iconv -f UTF-8 -t UTF-8")) << "iconv is needed as the peer";
  struct Case {
    PlatformEncoding number;
    char const* iconvName;
    std::u32string text;
  };
  // Each text stays within what its encoding can represent, since one unencodable character would
  // make the whole conversion null. The ISO-2022-JP row has ASCII on both sides of the Japanese
  // because that encoding switches character sets with escape sequences, and the row covers
  // switching in and back out.
  std::vector<Case> const cases = {
      {0x0A01, "SHIFT_JIS", U"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 abc"},
      {0x0920, "EUC-JP", U"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 abc"},
      {0x0820, "ISO-2022-JP", U"abc \u65E5\u672C\u8A9E abc"},
      {0x0632, "GB18030", U"\u4E2D\u6587\u6587\u672C abc \U0001F600"},
      {0x0A03, "BIG5", U"\u4E2D\u6587 abc"},
      {0x0940, "EUC-KR", U"\uD55C\uAD6D\uC5B4 abc"},
      {0x0502, "CP1251", U"\u041F\u0440\u0438\u0432\u0435\u0442 abc"},
      {0x0A02, "KOI8-R", U"\u041F\u0440\u0438\u0432\u0435\u0442 abc"},
      {0x0205, "ISO-8859-5", U"\u041F\u0440\u0438\u0432\u0435\u0442 abc"},
      {0x0503, "CP1253", U"\u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC"},
      {0x0007, "MACCYRILLIC", U"\u041F\u0440\u0438\u0432\u0435\u0442"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.iconvName);
    String const text = encodingsStringOf(c.text);
    auto const peer = runPeer(std::string("iconv -f UTF-8 -t ") + c.iconvName, text.getStdString());
    ASSERT_EQ(peer.status, 0);
    EXPECT_EQ(bytesOf(text.dataWithPlatformEncoding(c.number)), peer.output);
    // Decoding starts from iconv's bytes, not from the bytes just encoded, so matching mistakes in
    // both directions could not cancel each other out.
    auto const [back, ok] = String::stringFromDataWithPlatformEncoding(dataOf(peer.output), c.number);
    EXPECT_TRUE(ok);
    EXPECT_EQ(encodingsCodepointsOf(back), c.text);
  }
}

TEST(PlatformEncodings, UnicodeNumberReadsAByteOrderMarkAndWritesOne) {
  String const text = encodingsStringOf(U"a\u00E9\U0001F600");
  auto const data = text.dataWithPlatformEncoding(0x0100);
  ASSERT_NE(data, nullptr);
  // Guards the two index reads below; an ASSERT leaves the test, where an EXPECT would go on and
  // read past short data.
  ASSERT_GE(data->size(), 2u);
  // Either byte order is accepted, but a mark must be present: FF FE for little-endian or FE FF
  // for big-endian.
  EXPECT_TRUE(((*data)[0] == 0xFF && (*data)[1] == 0xFE) || ((*data)[0] == 0xFE && (*data)[1] == 0xFF));
  auto const [back, ok] = String::stringFromDataWithPlatformEncoding(data, 0x0100);
  EXPECT_TRUE(ok);
  EXPECT_EQ(encodingsCodepointsOf(back), U"a\u00E9\U0001F600");
  auto const [big, okBig] =
      String::stringFromDataWithPlatformEncoding(dataOf(std::string("\xFE\xFF\x00\x41", 4)), 0x0100);
  EXPECT_TRUE(okBig);
  EXPECT_EQ(encodingsCodepointsOf(big), U"A");
}

TEST(PlatformEncodings, RefusalsGiveNullOrFailureWithoutSubstitution) {
  // Unencodable text.
  EXPECT_EQ(encodingsStringOf(U"\u20AC").dataWithPlatformEncoding(0x0A02), nullptr); // KOI8-R
  // Neither character exists in Windows-1251, the encoding paired with 0x0502 in the iconv test.
  // The result is null, not bytes with question marks.
  EXPECT_EQ(encodingsStringOf(U"\u00E9\u4E00").dataWithPlatformEncoding(0x0502), nullptr);
  // A lone surrogate is not a Unicode scalar value, so even GB18030, which covers all scalar
  // values, has to refuse it.
  EXPECT_EQ(encodingsStringOf(U"a\xD800").dataWithPlatformEncoding(0x0632), nullptr);
  EXPECT_EQ(String(char32_t(0x110000)).dataWithPlatformEncoding(0x0100), nullptr);
  // Numbers of hxc::Encoding take the library's tables: 0x0410 is code page 850, without euro.
  EXPECT_EQ(encodingsStringOf(U"\u20AC").dataWithPlatformEncoding(0x0410), nullptr);
  EXPECT_EQ(bytesOf(encodingsStringOf(U"\u00E9").dataWithPlatformEncoding(0x0201)), "\xE9");
  // Undecodable bytes.
  struct Case {
    PlatformEncoding number;
    std::string bytes;
  };
  // "ab\x81" ends in a Shift_JIS lead byte with no trail byte, and the three-byte row is a
  // little-endian mark followed by half a unit. Input that is cut short therefore counts as
  // undecodable.
  for (auto const& c : std::vector<Case>{{0x0A01, "ab\x81"},
                                         {0x0940, "\xFF\xFF"},
                                         {0x0100, std::string("\xFF\xFE\x41", 3)},
                                         {0x0206, "\xA1"},
                                         {0x0600, "\x80"}}) {
    auto const [text, ok] = String::stringFromDataWithPlatformEncoding(dataOf(c.bytes), c.number);
    EXPECT_FALSE(ok) << std::hex << c.number;
    // Nothing decoded before the bad byte is handed out: the valid "ab" of the first row is
    // dropped too.
    EXPECT_EQ(text.length(), 0u);
  }
}

TEST(PlatformEncodings, UnknownNumbersAndNullDataAreRefused) {
  for (PlatformEncoding number : {0x0001u, 0x7FFFu, 0xFFFFFFFFu}) {
    EXPECT_FALSE(isPlatformEncodingAvailable(number));
    EXPECT_EQ(String("abc").dataWithPlatformEncoding(number), nullptr);
    EXPECT_FALSE(String::stringFromDataWithPlatformEncoding(dataOf("abc"), number).second);
  }
  // An empty String gives empty bytes whatever the number.
  EXPECT_EQ(bytesOf(String().dataWithPlatformEncoding(0x7FFF)), "");
  EXPECT_FALSE(String::stringFromDataWithPlatformEncoding(nullptr, 0x0A01).second);
  EXPECT_FALSE(String::stringFromDataWithPlatformEncoding(nullptr, 0x0201).second);
  // Empty data is valid input and decodes to empty text with success, in contrast to the null
  // pointer above, which fails.
  auto const [empty, ok] = String::stringFromDataWithPlatformEncoding(dataOf(""), 0x0A01);
  EXPECT_TRUE(ok);
  EXPECT_EQ(empty.length(), 0u);
}

TEST(PlatformEncodings, EveryNamedNumberIsAvailableAndRoundTrips) {
  std::vector<PlatformEncoding> candidates;
  // The loop ends only because PlatformEncoding is wider than 16 bits; in a 16-bit type, n would
  // wrap to 0 after 0xFFFF.
  for (PlatformEncoding n = 0; n <= 0xFFFF; ++n) {
    candidates.push_back(n);
  }
  // These lie beyond the 16-bit sweep: 0x0100 plus 1 to 7 times 0x04000000. A new named number
  // above 0xFFFF must be added here, or the count comparison below fails.
  for (PlatformEncoding n : {0x04000100u, 0x08000100u, 0x0C000100u, 0x10000100u, 0x14000100u,
                             0x18000100u, 0x1C000100u}) {
    candidates.push_back(n);
  }
  std::vector<PlatformEncoding> named;
  for (PlatformEncoding n : candidates) {
    if (!charsetNameForPlatformEncoding(n).empty()) {
      named.push_back(n);
    }
  }
  // Equal counts, together with the availability check in the loop below, tie the name table to
  // the list of available encodings: a number added to one without the other shows up here.
  EXPECT_EQ(named.size(), availablePlatformEncodings().size()) << "a named number lacks a converter";
  for (PlatformEncoding n : named) {
    EXPECT_TRUE(isPlatformEncodingAvailable(n)) << std::hex << n;
    // The sample is plain ASCII because it must be encodable in every named encoding. Only the
    // round trip is compared, as the bytes may differ from one encoding to the next.
    auto const data = String("Zendri 42").dataWithPlatformEncoding(n);
    ASSERT_NE(data, nullptr) << std::hex << n;
    auto const [back, ok] = String::stringFromDataWithPlatformEncoding(data, n);
    EXPECT_TRUE(ok) << std::hex << n;
    EXPECT_EQ(back, String("Zendri 42")) << std::hex << n;
  }
}

TEST(PlatformEncodings, NormalisationProducesEachForm) {
  struct Case {
    std::u32string text;
    UnicodeNormalisationForm form;
    std::u32string expected;
  };
  // U+FB01 becomes "fi" only in the compatibility form and stays whole under NFC. U+1D15E comes
  // apart even under NFC because Unicode excludes it from recomposition. In the 0x110000 row, the
  // first e is cut off from its accent and stays, while the second e and U+0301 compose to U+00E9.
  std::vector<Case> const cases = {
      {U"e\u0301", UnicodeNormalisationForm::NFC, U"\u00E9"},
      {U"\u00E9", UnicodeNormalisationForm::NFD, U"e\u0301"},
      {U"\uFB01", UnicodeNormalisationForm::NFKC, U"fi"},
      {U"\uFB01", UnicodeNormalisationForm::NFC, U"\uFB01"},
      {U"\u1100\u1161", UnicodeNormalisationForm::NFC, U"\uAC00"},
      {U"\u00C5", UnicodeNormalisationForm::NFKD, U"A\u030A"},
      {U"a\U0001D15E", UnicodeNormalisationForm::NFC, U"a\U0001D157\U0001D165"},
      // Values that are not scalar values stay and keep what follows from composing across them.
      {U"e\xD800\u0301", UnicodeNormalisationForm::NFC, U"e\xD800\u0301"},
      {std::u32string({U'e', char32_t(0x110000), 0x301, U'e', 0x301}),
       UnicodeNormalisationForm::NFC, std::u32string({U'e', char32_t(0x110000), 0x301, 0xE9})},
      {U"", UnicodeNormalisationForm::NFC, U""},
      // ASCII is in every form already.
      {U"chapter-1.tex \\section{A}", UnicodeNormalisationForm::NFD, U"chapter-1.tex \\section{A}"},
      {U"x^2 ~ y", UnicodeNormalisationForm::NFKC, U"x^2 ~ y"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(encodingsCodepointsOf(normaliseUnicode(encodingsStringOf(c.text), c.form)), c.expected);
  }
  // Text below U+0300 is NFC as it stands, ASCII text every form, whatever the storage; Latin-1
  // letters still decompose and compatibility characters still fold in the other forms.
  std::vector<Case> const shortCases = {
      {U"caf\u00E9 \u00BD", UnicodeNormalisationForm::NFC, U"caf\u00E9 \u00BD"},
      {U"caf\u00E9", UnicodeNormalisationForm::NFD, U"cafe\u0301"},
      {U"\u00BD", UnicodeNormalisationForm::NFKC, U"1\u20442"},
      {U"\u02FF\u0300", UnicodeNormalisationForm::NFC, U"\u02FF\u0300"},
      {U"e\u0300", UnicodeNormalisationForm::NFC, U"\u00E8"},
      {U"plain text", UnicodeNormalisationForm::NFKD, U"plain text"},
  };
  for (auto const& c : shortCases) {
    String const wide = encodingsStringOf(c.text);
    // The same text is tried twice, once loaded from UTF-32 and once built from its UTF-8 bytes,
    // so a shortcut that depends on how the String was made must give the same answer.
    for (String const& text : {wide, String(wide.getStdString())}) {
      EXPECT_EQ(encodingsCodepointsOf(normaliseUnicode(text, c.form)), c.expected);
    }
  }
  EXPECT_EQ(encodingsCodepointsOf(encodingsStringOf(U"A\u030Angstr\u00F6m").platformUnicodeNormalisation()),
            U"\u00C5ngstr\u00F6m");
  String const composed = encodingsStringOf(U"\u00C5ngstr\u00F6m");
  // Compares storage instead of code points: text already in the composed form must come back with
  // the storage it had. The ASCII check below expects the same even for NFKD.
  EXPECT_EQ(composed.platformUnicodeNormalisation().getStorage(), composed.getStorage());
  String const ascii("figures/plot.pdf");
  EXPECT_EQ(normaliseUnicode(ascii, UnicodeNormalisationForm::NFKD).getStorage(), ascii.getStorage());
}

} // namespace
} // namespace hxc
