// Tests of hxc::Encoding: names, the platform-number table and the kana classifier.
#include "common/core/Encoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace hxc {
namespace {

TEST(Encoding, PlatformNumbersFollowTheTableBothWays) {
  // Indexed by the numeric value of Encoding, so the order must follow the enumeration. 0x0410
  // stands at both 21 and 23, which is why the reverse lookup cannot restore one of the two.
  std::vector<PlatformEncoding> const numbers = {
      0x08000100, 0x14000100, 0x10000100, 0x1C000100, 0x18000100, 0x0600, 0x0000,
      0x001D,     0x0B01,     0x0201,     0x0202,     0x0203,     0x0204, 0x0209,
      0x020F,     0x0210,     0x0501,     0x0500,     0x0507,     0x0400, 0x0405,
      0x0410,     0x0412,     0x0410,     0x041A};
  // Fatal on purpose: the loop indexes the table up to kEncodingCount, and a shorter table would
  // be read past its end.
  ASSERT_EQ(numbers.size(), static_cast<size_t>(kEncodingCount));
  for (int32_t value = 0; value < kEncodingCount; ++value) {
    auto const encoding = static_cast<Encoding>(value);
    EXPECT_EQ(platformEncodingFromHXCEncoding(encoding), std::make_pair(numbers[value], true));
    // The shared number of code pages 850 and 858 always comes back as 850.
    auto const expected = encoding == Encoding::DOSLatin1Euro ? Encoding::DOSLatin1 : encoding;
    EXPECT_EQ(hxcEncodingFromPlatformEncoding(numbers[value]), expected) << value;
  }
}

TEST(Encoding, UnknownValuesAndNumbersFallBackAsSpecified) {
  // An unknown encoding still yields a usable number, that of UTF-8; the false flag is what tells
  // this fallback from a real UTF-8 answer. The reverse direction has no fallback and gives
  // nullopt.
  EXPECT_EQ(platformEncodingFromHXCEncoding(static_cast<Encoding>(25)),
            std::make_pair(kPlatformEncodingUTF8, false));
  EXPECT_EQ(platformEncodingFromHXCEncoding(static_cast<Encoding>(-1)),
            std::make_pair(kPlatformEncodingUTF8, false));
  EXPECT_EQ(hxcEncodingFromPlatformEncoding(0x0100), std::nullopt);
  EXPECT_EQ(hxcEncodingFromPlatformEncoding(0xFFFFFFFF), std::nullopt);
  EXPECT_EQ(encodingName(static_cast<Encoding>(25)), "");
  EXPECT_EQ(encodingName(Encoding::DOSLatin1Euro), "DOSLatin1Euro");
  EXPECT_FALSE(isKnownEncoding(static_cast<Encoding>(-1)));
  EXPECT_TRUE(isSingleByteEncoding(Encoding::ASCII));
  EXPECT_FALSE(isSingleByteEncoding(Encoding::UTF32BE));
}

TEST(Encoding, IsJapaneseCharacterCoversKanaOnly) {
  // Both ends of the two accepted ranges, 3040 to 30FF and 31F0 to 31FF.
  for (char32_t c : {U'\u3040', U'\u3042', U'\u30FF', U'\u31F0', U'\u31FF'}) {
    EXPECT_TRUE(isJapaneseCharacter(c)) << std::hex << uint32_t(c);
  }
  // The direct neighbours of those ranges, which catch an off-by-one bound, then an ideograph:
  // 4E00 is refused although Japanese text uses such characters.
  for (char32_t c : {U'\u303F', U'\u3100', U'\u31EF', U'\u3200', U'\u4E00', U'a'}) {
    EXPECT_FALSE(isJapaneseCharacter(c)) << std::hex << uint32_t(c);
  }
}

} // namespace
} // namespace hxc
