// Tests of the String members that decode and encode in an hxc::Encoding, checked against
// iconv (and Perl's Encode for NeXTSTEP, which glibc cannot convert) on the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/Data.h"
#include "common/core/Encoding.h"
#include "common/core/String.h"
#include "common/core/UTF32StringStorage.h"
#include "common/core/UTF8StringStorage.h"
#include "tests/common/core/PeerProcess.h"

namespace hxc {
namespace {

using peer::peerAvailable;
using peer::runPeer;

// Null becomes "<null>" so that a refused encoding cannot be mistaken for an empty result, which
// gives "".
std::string bytesOf(std::shared_ptr<Data> const& data) {
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "<null>";
}

std::u32string codepointsOf(String const& text) {
  std::u32string out;
  // The callback returns true to keep the iteration going to the end of the range.
  text.iterateOverCodepoints(Range(0, text.length()), [&](uint64_t, char32_t c) {
    out.push_back(c);
    return true;
  });
  return out;
}

// Builds the text from code points directly, so encoding tests do not depend on a decoder being
// right.
String stringEncodingStringOf(std::u32string const& codepoints) {
  String text;
  text.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  return text;
}

std::string utf32BE(std::u32string const& codepoints) {
  std::string bytes;
  for (char32_t c : codepoints) {
    // Shifts of 24, 16, 8 and 0 put the highest byte first: U+20AC becomes 00 00 20 AC.
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<char>((c >> shift) & 0xFF));
    }
  }
  return bytes;
}

std::u32string fromUTF32BE(std::string const& bytes) {
  std::u32string out;
  // Takes whole groups of four; one to three bytes left at the end are ignored.
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    // Each byte goes through `uint8_t` first. Where char is signed, 0xAC would otherwise widen to
    // a negative value and set the upper bits of the result.
    out.push_back(char32_t(uint8_t(bytes[i])) << 24 | char32_t(uint8_t(bytes[i + 1])) << 16 |
                  char32_t(uint8_t(bytes[i + 2])) << 8 | char32_t(uint8_t(bytes[i + 3])));
  }
  return out;
}

// How a peer program decodes (dropping what it cannot) and encodes (refusing what it cannot),
// with UTF-32BE on the other side.
struct Peer {
  std::string decode;
  std::string encode;
};

// Only the decoding command has `-c`. Encoding without it makes iconv exit with an error for a
// character the target lacks, and the tests check that status.
Peer iconvPeer(std::string const& name) {
  return {"iconv -c -f " + name + " -t UTF-32BE", "iconv -f UTF-32BE -t " + name};
}

// Perl's Encode marks an undefined NeXTSTEP byte with U+FFFD; it is dropped like iconv -c does.
Peer const kNextStepPeer = {
    "perl -MEncode -e 'binmode STDIN; binmode STDOUT; local $/; my $o = \"\";"
    " for my $b (split //, <STDIN> // \"\") { my $s = eval { decode(\"nextstep\", $b, 1) };"
    " $o .= $s if defined $s && $s ne \"\\x{FFFD}\"; } print encode(\"UTF-32BE\", $o);'",
    "perl -MEncode -e 'binmode STDIN; binmode STDOUT; local $/;"
    " print encode(\"nextstep\", decode(\"UTF-32BE\", <STDIN> // \"\"), 1);'"};

// Marks a byte that an encoding leaves undefined.
constexpr char32_t kNone = 0xFFFFFFFF;

// One byte that the two sides decode differently. Both values are asserted, so a change on either
// side shows up: for MacRoman 0xC6, ours is U+2206 and the peer's U+0394.
struct Difference {
  uint8_t byte;
  char32_t ours;
  char32_t peers;
};

struct SingleByteCase {
  Encoding encoding;
  Peer peer;
  // Where the platform's mapping (which documents must keep) differs from glibc's charmaps.
  std::vector<Difference> differences;
};

std::vector<SingleByteCase> singleByteCases() {
  // For these bytes our table gives the control character of the same number, such as 0x81 to
  // U+0081, while the peer leaves them undefined.
  std::vector<Difference> balticControls;
  for (uint8_t b : {0x81, 0x83, 0x88, 0x8A, 0x8C, 0x90, 0x98, 0x9A, 0x9C, 0x9F}) {
    balticControls.push_back({b, b, kNone});
  }
  return {
      {Encoding::ASCII, iconvPeer("ASCII"), {}},
      {Encoding::MacRoman, iconvPeer("MACINTOSH"), {{0xC6, 0x2206, 0x0394}, {0xF0, 0xF8FF, 0xE01E}}},
      {Encoding::MacCentralEurRoman, iconvPeer("MAC-CENTRALEUROPE"), {}},
      {Encoding::NextStepLatin, kNextStepPeer, {}},
      {Encoding::ISOLatin1, iconvPeer("ISO-8859-1"), {}},
      {Encoding::ISOLatin2, iconvPeer("ISO-8859-2"), {}},
      {Encoding::ISOLatin3, iconvPeer("ISO-8859-3"), {}},
      {Encoding::ISOLatin4, iconvPeer("ISO-8859-4"), {}},
      {Encoding::ISOLatin5, iconvPeer("ISO-8859-9"), {}},
      {Encoding::ISOLatin9, iconvPeer("ISO-8859-15"), {}},
      {Encoding::ISOLatin10, iconvPeer("ISO-8859-16"), {}},
      {Encoding::WindowsLatin2, iconvPeer("CP1250"), {}},
      {Encoding::WindowsLatin1, iconvPeer("CP1252"), {}},
      {Encoding::WindowsBalticRim, iconvPeer("CP1257"), balticControls},
      {Encoding::DOSLatinUS, iconvPeer("IBM437"), {}},
      {Encoding::DOSGreek, iconvPeer("CP737"), {}},
      {Encoding::DOSLatin1, iconvPeer("IBM850"), {}},
      {Encoding::DOSLatin2, iconvPeer("IBM852"), {}},
      {Encoding::DOSLatin1Euro, iconvPeer("IBM858"), {}},
      {Encoding::DOSNordic, iconvPeer("IBM865"), {}},
  };
}

// Decodes every byte alone, or kNone where the decoder refuses it.
std::u32string decodeEachByte(Encoding encoding) {
  // `kNone` lies above U+10FFFF, so no decoded character can be confused with it.
  std::u32string table(256, kNone);
  for (int b = 0; b < 256; ++b) {
    uint8_t const byte = static_cast<uint8_t>(b);
    auto const [text, ok] = String::stringFromBytesWithEncoding(&byte, 1, encoding);
    // Success must mean exactly one character. A refused byte has to give an empty string along
    // with the false flag.
    EXPECT_EQ(ok, text.length() == 1) << b;
    if (ok) {
      table[b] = text.at(0);
    }
  }
  return table;
}

// The peer's decoding of every byte alone: each byte goes on a line of its own (LF is ASCII in
// every table), so a byte the peer cannot decode leaves an empty line.
std::u32string peerDecodeEachByte(Peer const& peer) {
  std::string input;
  for (int b = 0; b < 256; ++b) {
    // LF is the separator, so it is not sent as data. The other 255 bytes each make a line of two
    // bytes.
    if (b != '\n') {
      input += {static_cast<char>(b), '\n'};
    }
  }
  std::u32string table(256, kNone);
  // Filled in by hand because LF was left out of the input.
  table['\n'] = '\n';
  int line = 0;
  for (char32_t cp : fromUTF32BE(runPeer(peer.decode, input).output)) {
    int const byte = line < '\n' ? line : line + 1;
    if (cp == '\n') {
      // A line that ends without a character leaves its entry at `kNone`. The bound below keeps
      // surplus lines from writing past the table.
      ++line;
    } else if (byte < 256) {
      table[byte] = cp;
    }
  }
  EXPECT_EQ(line, 255) << "the peer's lines do not match the bytes";
  return table;
}

TEST(StringEncoding, SingleByteEncodingsAgreeWithPeersAndRoundTrip) {
  // Without iconv the whole test fails, whereas a missing Perl only skips NeXTSTEP.
  ASSERT_TRUE(peerAvailable("iconv -f UTF-8 -t UTF-32BE")) << "iconv is needed as the peer";
  bool const perl = peerAvailable("perl -MEncode -e 1");
  for (auto const& c : singleByteCases()) {
    SCOPED_TRACE(std::string(encodingName(c.encoding)));
    if (c.encoding == Encoding::NextStepLatin && !perl) {
      continue; // no peer converts NeXTSTEP on this machine
    }
    std::u32string const ours = decodeEachByte(c.encoding);
    std::u32string peers = peerDecodeEachByte(c.peer);
    for (auto const& d : c.differences) {
      EXPECT_EQ(ours[d.byte], d.ours) << int(d.byte);
      EXPECT_EQ(peers[d.byte], d.peers) << int(d.byte);
      // Once both sides of a known difference are checked, the peer's entry is overwritten so that
      // the whole-table comparison covers the remaining bytes.
      peers[d.byte] = ours[d.byte];
    }
    EXPECT_EQ(ours, peers);

    // Every defined byte encodes back to itself, and the peer encodes the same text the same.
    std::u32string defined;
    std::string definedBytes;
    std::u32string peerText;
    std::string peerBytes;
    for (int byte = 0; byte < 256; ++byte) {
      if (ours[byte] == kNone) {
        continue;
      }
      defined.push_back(ours[byte]);
      definedBytes.push_back(static_cast<char>(byte));
      // Bytes with a known difference stay out of the peer's text, because the peer does not map
      // that character to the same byte. They remain in `defined`, so our own round trip still
      // covers them.
      bool const differs = std::any_of(c.differences.begin(), c.differences.end(),
                                       [&](Difference const& d) { return d.byte == byte; });
      if (!differs) {
        peerText.push_back(ours[byte]);
        peerBytes.push_back(static_cast<char>(byte));
      }
    }
    // Encoding the joined text also requires that no two bytes decode to the same character, since
    // one of them could not come back as itself.
    EXPECT_EQ(bytesOf(stringEncodingStringOf(defined).dataWithEncoding(c.encoding)), definedBytes);
    auto const encoded = runPeer(c.peer.encode, utf32BE(peerText));
    EXPECT_EQ(encoded.status, 0);
    EXPECT_EQ(encoded.output, peerBytes);

    // A character no table holds is refused by both.
    EXPECT_EQ(String(U'\u4E00').dataWithEncoding(c.encoding), nullptr);
    EXPECT_NE(runPeer(c.peer.encode, utf32BE(U"\u4E00")).status, 0);
  }
}

struct UnicodeCase {
  Encoding encoding;
  char const* iconvName;
  std::vector<std::string> invalid; // refused by both
};

TEST(StringEncoding, UnicodeEncodingsAgreeWithIconvAndRoundTrip) {
  ASSERT_TRUE(peerAvailable("iconv -f UTF-8 -t UTF-32BE")) << "iconv is needed as the peer";
  // The first four characters take one, two, three and four bytes in UTF-8, and U+1F600 needs a
  // surrogate pair in UTF-16.
  std::u32string const sample = U"a\u00E9\u20AC\U0001F600\u0000\uFEFF\U0010FFFF\uFFFD z";
  // The invalid inputs are cut-off sequences, stray or impossible bytes, unpaired surrogates and
  // values above U+10FFFF. In UTF-16LE, 3D D8 is the lone high surrogate D83D. Inputs that contain
  // a zero byte are given with a length, since a plain literal would end there.
  std::vector<UnicodeCase> const cases = {
      {Encoding::UTF8, "UTF-8", {"\xE2\x82", "\x80", "a\xC3", "\xF8\x88\x80\x80\x80", "\xFF"}},
      {Encoding::UTF16LE,
       "UTF-16LE",
       {"\x41", std::string("\x00\xDC", 2), "\x3D\xD8", std::string("\x3D\xD8\x41\x00", 4)}},
      {Encoding::UTF16BE, "UTF-16BE", {std::string("\xDC\x00", 2), std::string("\xD8\x3D\x00\x41", 4)}},
      {Encoding::UTF32LE,
       "UTF-32LE",
       {std::string("\x00\x00\x11\x00", 4), std::string("\x00\xD8\x00\x00", 4),
        std::string("\x41\x00\x00", 3)}},
      {Encoding::UTF32BE, "UTF-32BE",
       {std::string("\x00\x00\xD8\x00", 4), std::string("\x00\x11\x00\x00", 4)}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.iconvName);
    // Naming the byte order makes iconv write no byte order mark, so its output can be compared
    // directly with ours.
    auto const peer = runPeer(std::string("iconv -f UTF-32BE -t ") + c.iconvName, utf32BE(sample));
    // Stops the test on failure, because this output serves both as the expected bytes and as the
    // decoder's input.
    ASSERT_EQ(peer.status, 0);
    EXPECT_EQ(bytesOf(stringEncodingStringOf(sample).dataWithEncoding(c.encoding)), peer.output);
    auto const [text, ok] =
        String::stringFromBytesWithEncoding(peer.output.data(), peer.output.size(), c.encoding);
    EXPECT_TRUE(ok);
    EXPECT_EQ(codepointsOf(text), sample);
    for (auto const& bytes : c.invalid) {
      auto const [bad, decoded] =
          String::stringFromBytesWithEncoding(bytes.data(), bytes.size(), c.encoding);
      EXPECT_FALSE(decoded) << testing::PrintToString(bytes);
      // A failed decode returns no partial text: "a\xC3" gives an empty string rather than "a".
      EXPECT_EQ(bad.length(), 0u);
      EXPECT_NE(runPeer(std::string("iconv -f ") + c.iconvName + " -t UTF-32BE", bytes).status, 0)
          << testing::PrintToString(bytes);
    }
  }
}

TEST(StringEncoding, DecodingFollowsTheSpecifiedEdgeCases) {
  struct Case {
    std::string bytes;
    Encoding encoding;
    bool ok;
    std::u32string text;
  };
  std::vector<Case> const cases = {
      {"\xC3\x28", Encoding::UTF8, false, U""},
      {"\xC3\x28", Encoding::ISOLatin1, true, U"\u00C3("},
      // Structural validation only: the overlong NUL and an encoded surrogate are accepted.
      {std::string("\xC0\x80", 2), Encoding::UTF8, true, std::u32string(1, 0)},
      {"\xED\xA0\x80", Encoding::UTF8, true, U"\xD800"},
      {"abc", static_cast<Encoding>(25), false, U""},
      {"abc", static_cast<Encoding>(-3), false, U""},
  };
  for (auto const& c : cases) {
    auto const [text, ok] =
        String::stringFromBytesWithEncoding(c.bytes.data(), c.bytes.size(), c.encoding);
    EXPECT_EQ(ok, c.ok) << testing::PrintToString(c.bytes);
    EXPECT_EQ(codepointsOf(text), c.text) << testing::PrintToString(c.bytes);
  }
}

TEST(StringEncoding, SuccessfulDecodeOfNoBytesHoldsAnEmptyStorage) {
  for (Encoding encoding : {Encoding::UTF8, Encoding::UTF16LE, Encoding::MacRoman}) {
    auto const [text, ok] = String::stringFromBytesWithEncoding("", 0, encoding);
    EXPECT_TRUE(ok);
    // An empty decode still has to carry a storage object, not just a length of zero.
    EXPECT_NE(text.getStorage(), nullptr);
    EXPECT_EQ(text.length(), 0u);
  }
}

// The dynamic casts pin the concrete storage class. The same five bytes give four characters as
// UTF-8 but five as Latin-1, where C3 and A9 count separately.
TEST(StringEncoding, UTF8StaysUTF8AndOtherEncodingsDecodeToUTF32) {
  std::string const bytes = "caf\xC3\xA9";
  auto const [utf8, ok8] = String::stringFromBytesWithEncoding(bytes.data(), bytes.size(), Encoding::UTF8);
  ASSERT_TRUE(ok8);
  EXPECT_NE(dynamic_cast<UTF8StringStorage const*>(utf8.getStorage().get()), nullptr);
  auto const [latin, ok1] = String::stringFromBytesWithEncoding(bytes.data(), bytes.size(), Encoding::ISOLatin1);
  ASSERT_TRUE(ok1);
  EXPECT_NE(dynamic_cast<UTF32StringStorage const*>(latin.getStorage().get()), nullptr);
  EXPECT_EQ(codepointsOf(latin), U"caf\u00C3\u00A9");
}

// Guards against dereferencing a null Data or reading from a null byte pointer.
TEST(StringEncoding, NullInputGivesFailureInsteadOfACrash) {
  EXPECT_FALSE(String::stringFromDataWithEncoding(std::shared_ptr<Data>(), Encoding::UTF8).second);
  // A null pointer with a size of 4 is refused, while with a size of 0 there is nothing to read
  // and the result is a successful empty decode.
  EXPECT_FALSE(String::stringFromBytesWithEncoding(nullptr, 4, Encoding::ISOLatin1).second);
  EXPECT_TRUE(String::stringFromBytesWithEncoding(nullptr, 0, Encoding::ISOLatin1).second);
}

TEST(StringEncoding, DataWithEncodingGivesBytesOrNull) {
  String const e(U'\u00E9');
  EXPECT_EQ(bytesOf(e.dataWithEncoding(Encoding::UTF16BE)), std::string("\x00\xE9", 2));
  // U+00E9 lies outside ASCII, so the result is null, with no substitute character or partial
  // data.
  EXPECT_EQ(e.dataWithEncoding(Encoding::ASCII), nullptr);
  // Empty text encodes to an existing but empty `Data`; `bytesOf` would show "<null>" if it had
  // been refused.
  EXPECT_EQ(bytesOf(String().dataWithEncoding(Encoding::ASCII)), "");
  EXPECT_EQ(bytesOf(String(U'\u20AC').dataWithEncoding(Encoding::ISOLatin9)), "\xA4");
  // Outside the enumeration the Latin-1 table encodes.
  EXPECT_EQ(bytesOf(e.dataWithEncoding(static_cast<Encoding>(40))), "\xE9");
  // Text that holds a value no encoding can carry is refused, also in UTF-8.
  EXPECT_EQ(String(char32_t(0xD800)).dataWithEncoding(Encoding::UTF8), nullptr);
  auto const data = String("caf\xC3\xA9").dataWithEncoding(Encoding::UTF8);
  // Must hold before going on, as `data` is dereferenced below to reach the overload that takes a
  // `Data` itself.
  ASSERT_NE(data, nullptr);
  auto const [back, ok] = String::stringFromDataWithEncoding(*data, Encoding::UTF8);
  EXPECT_TRUE(ok);
  EXPECT_EQ(back, String("caf\xC3\xA9"));
}

} // namespace
} // namespace hxc
