// The encodings the settings offer: titles, the three groups, and stored numbers that are not
// encodings with a converter.
#include "core/settings/TextEncodings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/platform/PlatformEncodings.h"
#include "tests/common/TestSupport.h"

namespace zd {
namespace {

// Checks the titles of platform encoding numbers, the offer built from them and the reading of
// stored numbers. An offer pairs encodings with titles and also sorts them into groups by index: 0
// for UTF-8 alone, 1 for the preferred ones, 2 for the rest. One test checks properties of the
// platform's own offer, while another feeds in a fixed list and converter check so that exact
// results can be stated.
bool contains(std::vector<hxc::PlatformEncoding> const& group, hxc::PlatformEncoding encoding) {
  return std::find(group.begin(), group.end(), encoding) != group.end();
}

TEST(TextEncodings, TitlesComeFromTheNameTables) {
  struct Case {
    hxc::PlatformEncoding encoding;
    char const* title;
  } const cases[] = {
      {hxc::kPlatformEncodingUTF8, "UTF8 - Recommended for most LaTeX documents"},
      {0x0, "Western (Mac OS Roman)"},
      {0x201, "Western (ISO Latin 1)"},
      {0x20F, "Western (ISO Latin 9)"},
      {0x500, "Western (Windows Latin 1)"},
      {0x420, "Japanese (Windows, DOS)"},
      {0x100, "Unicode (UTF-16)"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(titleForEncoding(c.encoding), c.title) << c.encoding;
  }
  // The capture starts after the loop, so the log compared below holds this one lookup's message;
  // 0x20C is the 524 it prints.
  hxc::test::CerrCapture capture;
  EXPECT_EQ(titleForEncoding(0x20C), "Unknown");
  EXPECT_EQ(capture.text(), "Settings::extendedEncodings(): Could not find name for cfstringencoding 524\n");
}

TEST(TextEncodings, OfferGroupsUTF8ThenPreferredThenOthers) {
  EncodingOffer const offer = platformEncodingOffer();
  // This must stop the test on failure, because the lines below index groups 0 to 2 without a
  // check.
  ASSERT_EQ(offer.prioritisedEncodings.size(), 3u);
  EXPECT_EQ(offer.prioritisedEncodings[0], (std::vector<hxc::PlatformEncoding>{hxc::kPlatformEncodingUTF8}));
  EXPECT_FALSE(contains(offer.prioritisedEncodings[1], hxc::kPlatformEncodingUTF8));
  EXPECT_FALSE(contains(offer.prioritisedEncodings[2], hxc::kPlatformEncodingUTF8));
  EXPECT_TRUE(contains(offer.prioritisedEncodings[1], 0x0));
  EXPECT_FALSE(contains(offer.prioritisedEncodings[2], 0x0));
  // Every offered encoding has a converter and a title; the groups are sorted by title.
  for (auto const& [encoding, title] : offer.extendedEncodings) {
    EXPECT_TRUE(hxc::isPlatformEncodingAvailable(encoding)) << encoding;
    EXPECT_NE(title.length(), 0u);
  }
  for (auto const& group : offer.prioritisedEncodings) {
    for (size_t i = 1; i < group.size(); ++i) {
      // Asks only that no title sorts before its predecessor, so equal titles pass.
      EXPECT_FALSE(hxc::String::orderedAlphabetically(titleForEncoding(group[i]), titleForEncoding(group[i - 1])));
    }
  }
}

TEST(TextEncodings, SkippedUnavailableAndNamelessEncodingsAreNotOffered) {
  hxc::test::CerrCapture capture;
  // 33 and 34 are offered by this pretend platform, 0xA10 has no converter, 0x7777 no name.
  EncodingOffer const offer = prepareEncodingOffer(
      {33, 34, 0x0, 0xA10, 0x7777, 0x500, hxc::kPlatformEncodingUTF8},
      [](hxc::PlatformEncoding encoding) { return encoding != 0xA10 && encoding != 0x820; });
  std::vector<hxc::PlatformEncoding> offered;
  for (auto const& entry : offer.extendedEncodings) {
    offered.push_back(entry.first);
  }
  // 33 and 34 are missing although the converter check accepts them, and 0x7777 passes that check
  // but is dropped for want of a name.
  EXPECT_EQ(offered, (std::vector<hxc::PlatformEncoding>{0x0, 0x500, hxc::kPlatformEncodingUTF8}));
  std::string const log = capture.text();
  EXPECT_NE(log.find("Encoding not available %i - Dropping 2576\n"), std::string::npos);
  EXPECT_NE(log.find("Cannot get name for encoding %i - Dropping 30583\n"), std::string::npos);
  // A preferred encoding without a converter is not offered in the preferred group either.
  EXPECT_FALSE(contains(offer.prioritisedEncodings[1], 0x820));
  EXPECT_TRUE(contains(offer.prioritisedEncodings[1], 0x500));
  EXPECT_TRUE(offer.prioritisedEncodings[2].empty());
}

TEST(TextEncodings, StoredNumbersWithoutAConverterReadAsUTF8) {
  struct Case {
    int64_t stored;
    hxc::PlatformEncoding expected;
  } const cases[] = {{-1, hxc::kPlatformEncodingUTF8}, {0xFFFF, hxc::kPlatformEncodingUTF8}, {0, 0},
                     {0x500, 0x500}, {0x1000000000500, hxc::kPlatformEncodingUTF8}};
  // The last number has 0x500 in its low 32 bits; expecting UTF-8 shows that the whole 64-bit
  // value is judged before any narrowing. A stored 0 is an encoding in its own right, not a sign
  // for unset.
  for (auto const& c : cases) {
    EXPECT_EQ(PlatformEncodingFromInteger(c.stored), c.expected) << c.stored;
  }
}

} // namespace
} // namespace zd
