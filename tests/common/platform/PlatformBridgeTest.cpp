// Tests of the platform bridge rules that exist without Foundation: UTF-16 layout and hashing,
// and the JSON kinds of platform objects.
#include "common/platform/PlatformBridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/core/JSONObject.h"
#include "common/core/String.h"

namespace hxc {
namespace {

// Checks the bridge helpers that translate a String to and from UTF-16 and hash its units, and the
// two functions that assign a PlatformObjectKind. Text starts as UTF-32 literals, is loaded into a
// String by the helper here, goes through one conversion and is compared as units or as code
// points. UTF-32 input lets a test hold values that are not valid text, such as 0x110000. The
// tests share no state and can run in any order.
String stringOf(std::u32string const& codepoints) {
  String text;
  text.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  return text;
}

std::u32string codepointsOf(String const& text) {
  std::u32string out;
  for (uint64_t i = 0; i < text.length(); ++i) {
    out.push_back(text.at(i));
  }
  return out;
}

TEST(PlatformBridge, UTF16LayoutCountsTwoUnitsAboveTheBasicPlane) {
  // One unit each for a and U+00E9 and two each for U+10000 and U+10FFFF make 1 + 2 + 1 + 2 = 6.
  // U+10000 is the lowest value that needs a pair, so both halves carry zero payload bits: 0xD800,
  // 0xDC00.
  String const text = stringOf(U"a\U00010000\u00E9\U0010FFFF");
  EXPECT_EQ(utf16LengthOfString(text), 6u);
  EXPECT_EQ(utf16UnitsOfString(text), u"a\U00010000\u00E9\U0010FFFF");
  EXPECT_EQ(utf16UnitsOfString(String(char32_t(0x10000))), std::u16string({0xD800, 0xDC00}));
  EXPECT_EQ(utf16LengthOfString(String()), 0u);
  EXPECT_TRUE(utf16UnitsOfString(String()).empty());
  // A value UTF-16 cannot carry still takes two units, so the length and the units agree.
  String const beyond(char32_t(0x110000));
  EXPECT_EQ(utf16UnitsOfString(beyond).size(), utf16LengthOfString(beyond));
}

TEST(PlatformBridge, StringFromUTF16UnitsCombinesPairsAndStopsAtAnUnpairedSurrogate) {
  struct Case {
    std::u16string units;
    std::u32string text;
  };
  // An unpaired surrogate ends the result instead of being skipped or replaced: a, 0xD800, b gives
  // just "a", and the b is lost. The last malformed row has a high surrogate at the very end,
  // where no unit is left to pair it with.
  std::vector<Case> const cases = {
      {u"a\U0001F600b", U"a\U0001F600b"},
      {std::u16string({u'a', 0xD800, u'b'}), U"a"},
      {std::u16string({u'a', 0xDC00, u'b'}), U"a"},
      {std::u16string({u'a', 0xD83D}), U"a"},
      {u"", U""},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(codepointsOf(stringFromUTF16Units(c.units.data(), c.units.size())), c.text);
  }
}

TEST(PlatformBridge, FnvHashOfUTF16UnitsEqualsTheStringHash) {
  std::u16string const abc = u"abc";
  // The hash starts at 0 and for each code point multiplies by 0x811C9DC5, then XORs the code
  // point in. For "abc" the first step gives 0x61, the second 0xEBD7C7A5 ^ 0x62 = 0xEBD7C7C7.
  EXPECT_EQ(fnvHashOfUTF16Units(abc.data(), abc.size()), 0xF355C740u);
  for (std::u32string const& text : {std::u32string(U"abc"), std::u32string(U"\U0001F600x\u00E9"),
                                     std::u32string()}) {
    String const string = stringOf(text);
    std::u16string const units = utf16UnitsOfString(string);
    EXPECT_EQ(fnvHashOfUTF16Units(units.data(), units.size()), string.fnvHash());
  }
  // An unpaired surrogate is hashed as a code point of its own value.
  std::u16string const lone({0xD800, u'a'});
  // Unlike stringFromUTF16Units, hashing goes on after the unpaired surrogate, so the 0x61 of the
  // following a still enters the result.
  EXPECT_EQ(fnvHashOfUTF16Units(lone.data(), lone.size()),
            ((0u * 0x811C9DC5u) ^ 0xD800u) * 0x811C9DC5u ^ 0x61u);
}

TEST(PlatformBridge, PlatformNumbersMapToJSONKindsByTypeEncoding) {
  EXPECT_EQ(platformNumberKindForObjCType("B"), PlatformObjectKind::Boolean);
  // "c" is the encoding of signed char, which is also what BOOL is on some Apple platforms, so
  // such a number becomes a Boolean. Unsigned "C" stays an Integer.
  EXPECT_EQ(platformNumberKindForObjCType("c"), PlatformObjectKind::Boolean);
  EXPECT_EQ(platformNumberKindForObjCType("d"), PlatformObjectKind::Double);
  EXPECT_EQ(platformNumberKindForObjCType("f"), PlatformObjectKind::Double);
  for (char const* type : {"i", "q", "s", "l", "Q", "C", ""}) {
    EXPECT_EQ(platformNumberKindForObjCType(type), PlatformObjectKind::Integer) << type;
  }
}

TEST(PlatformBridge, TreeNodesMapToPlatformKindsWithEveryNumberAsDouble) {
  // A whole value such as 3 is still a Double here, although the type encoding "i" maps to
  // Integer. The temporary shared_ptr keeps the node alive until the full expression ends, so the
  // raw pointer is valid during the call.
  EXPECT_EQ(platformKindOfJSONObject(std::make_shared<JSONNumber>(3).get()),
            PlatformObjectKind::Double);
  EXPECT_EQ(platformKindOfJSONObject(std::make_shared<JSONNumber>(2.5).get()),
            PlatformObjectKind::Double);
  EXPECT_EQ(platformKindOfJSONObject(std::make_shared<JSONString>("x").get()),
            PlatformObjectKind::String);
  EXPECT_EQ(platformKindOfJSONObject(std::make_shared<JSONNull>().get()), PlatformObjectKind::Null);
  EXPECT_EQ(platformKindOfJSONObject(std::make_shared<JSONBoolean>(true).get()),
            PlatformObjectKind::Boolean);
  EXPECT_EQ(platformKindOfJSONObject(std::make_shared<JSONDictionary>().get()),
            PlatformObjectKind::Dictionary);
  EXPECT_EQ(platformKindOfJSONObject(std::make_shared<JSONArray>().get()),
            PlatformObjectKind::Array);
  EXPECT_EQ(platformKindOfJSONObject(nullptr), PlatformObjectKind::Unsupported);
}

} // namespace
} // namespace hxc
