// Tests of hxc::String comparison, ordering, concatenation, search, substrings, case and hash.
#include <gtest/gtest.h>

#include <map>
#include <typeinfo>
#include <vector>

#include "common/core/CharacterCompareOptions.h"
#include "common/core/CharacterSet.h"
#include "common/core/ExactType.h"
#include "common/core/String.h"
#include "common/core/SubstringStorage.h"

namespace {

using hxc::CharacterCompareOptions;
using hxc::CharacterSet;
using hxc::Range;
using hxc::String;

// Loading codepoints directly allows values that UTF-8 text cannot carry, such as 0x80000000 in
// the ordering cases.
String utf32(std::u32string const& codepoints) {
  String text;
  text.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  return text;
}

// The same text in every storage kind a String can hold: UTF-32, UTF-8 (when UTF-8 can carry
// it) and windows on both.
std::vector<String> everyStorage(std::u32string const& codepoints) {
  // Surrogates (0xD800 to 0xDFFF) and values above 0x10FFFF have no UTF-8 form. Texts that contain
  // one are tested in the UTF-32 forms only.
  bool encodable = true;
  for (char32_t c : codepoints) {
    encodable = encodable && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
  }
  String const wide = utf32(codepoints);
  // The padding puts the window at offset 1 with a foreign character on both sides. Code that
  // ignores the offset or reads past the window's end meets "<" or ">" and gives a wrong result.
  String const paddedWide = utf32(U"<" + codepoints + U">");
  std::vector<String> forms = {wide};
  // A substring of length zero has no storage, as SubstringsShareTheSourceStorage shows, so an
  // empty text gets no window form.
  if (!codepoints.empty()) {
    forms.push_back(paddedWide.substring(1, codepoints.size()));
  }
  if (encodable) {
    // The hint is given to a copy, so that the form already in the list stays UTF-32.
    String narrow = wide;
    narrow.hint(String::Compact);
    String paddedNarrow = paddedWide;
    paddedNarrow.hint(String::Compact);
    forms.push_back(narrow);
    if (!codepoints.empty()) {
      forms.push_back(paddedNarrow.substring(1, codepoints.size()));
    }
  }
  return forms;
}

// Goes through the UTF-32 storage to reach the overload above, so tables written as UTF-8 literals
// run on the same forms.
std::vector<String> everyStorage(char const* text) {
  auto const storage = String(text).getU32Storage();
  return everyStorage(std::u32string(storage->data(), storage->length()));
}

// Length decides first, so "b" comes before "aa", and codepoints matter only between texts of
// equal length. U+FFFF before U+10000 holds for whole codepoints but would fail for UTF-16 units,
// where the larger one starts with 0xD83F or less than 0xFFFF.
TEST(String, LessThanOrdersByLengthThenUnsignedCodepoints) {
  struct Case {
    std::u32string a, b;
    bool less;
  };
  Case const cases[] = {
      {U"b", U"aa", true},
      {U"aa", U"b", false},
      {U"ab", U"ac", true},
      {U"ac", U"ab", false},
      {U"ab", U"ab", false},
      {U"", U"a", true},
      {U"a", U"", false},
      {U"", U"", false},
      {U"B", U"a", true},
      {U"z", U"\u00E9", true},
      {U"\uFFFF", U"\U00010000", true},
      // Compared unsigned: a value with the top bit set is the largest, not negative.
      {U"\U0010FFFF", std::u32string(1, char32_t{0x80000000}), true},
      {std::u32string(1, char32_t{0xFFFFFFFF}), U"\x01", false},
      {U"zzz", U"aaaa", true},
  };
  for (Case const& c : cases) {
    // Every form of one side meets every form of the other, up to 16 pairs a case, because
    // operands of different storage kinds must order like equal ones.
    for (String const& a : everyStorage(c.a)) {
      for (String const& b : everyStorage(c.b)) {
        EXPECT_EQ(a < b, c.less) << String(a).utf8Ptr() << " < " << String(b).utf8Ptr();
      }
    }
  }
}

TEST(String, LessThanIsAStrictWeakOrderThatMapsFollow) {
  // Listed in the expected order: the empty text, then lengths one, two and three, each sorted by
  // codepoint. The loops below rely on this, since they take the index as the rank.
  std::vector<String> const sorted = {String(), String("b"), String("z"), String("\u00E9"),
                                      String("aa"), String("ab"), String("ba"), String("abc"),
                                      String("\u00E9\u00E9\u00E9")};
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    for (std::size_t j = 0; j < sorted.size(); ++j) {
      EXPECT_EQ(sorted[i] < sorted[j], i < j) << i << " " << j;
      // Equivalence under the order is equality.
      EXPECT_EQ(!(sorted[i] < sorted[j]) && !(sorted[j] < sorted[i]), sorted[i] == sorted[j]);
    }
  }
  std::map<String, int> map;
  // Inserting from last to first means that the order found later comes from the comparison and
  // not from the insertion. Counting down to 1 and using i - 1 keeps the unsigned index from
  // wrapping.
  for (std::size_t i = sorted.size(); i > 0; --i) {
    map[sorted[i - 1]] = static_cast<int>(i - 1);
  }
  // "ab" has index 5 in the list, so the value stays the same. A second entry for it would make
  // the size check fail.
  map[utf32(U"ab")] = 5; // another storage kind finds the same key
  ASSERT_EQ(map.size(), sorted.size());
  int expected = 0;
  for (auto const& [key, value] : map) {
    EXPECT_EQ(value, expected++);
  }
}

// Unlike operator<, this order ignores length until one text runs out: "aa" comes before "b", and
// "a" before "ab". Capitals sort before small letters, and equal texts are not ordered either way.
TEST(String, OrderedAlphabeticallyIsPlainCodepointOrder) {
  struct Case {
    char const* a;
    char const* b;
    bool ordered;
  };
  Case const cases[] = {{"aa", "b", true},  {"a", "ab", true},  {"B", "a", true},
                        {"ab", "ab", false}, {"b", "aa", false}, {"ab", "a", false},
                        {"", "a", true},     {"", "", false}};
  for (Case const& c : cases) {
    EXPECT_EQ(String::orderedAlphabetically(String(c.a), String(c.b)), c.ordered)
        << c.a << " " << c.b;
  }
}

TEST(String, EqualityHoldsAcrossStorageKinds) {
  // The three codepoints take one, two and four bytes in UTF-8, so byte positions and codepoint
  // positions differ between the forms.
  for (String const& a : everyStorage(U"x\u00E9\U0001F600")) {
    for (String const& b : everyStorage(U"x\u00E9\U0001F600")) {
      EXPECT_TRUE(a == b);
      EXPECT_FALSE(a != b);
    }
    // Only the last codepoint differs, and in UTF-8 only its last byte, so a comparison that stops
    // early would wrongly report equality.
    for (String const& b : everyStorage(U"x\u00E9\U0001F601")) {
      EXPECT_FALSE(a == b);
    }
  }
  EXPECT_TRUE(String() == String(""));
  EXPECT_FALSE(String("a") == String("ab"));
}

// The text is compared as UTF-8, and malformed bytes match nothing: "a" differs from "a\xFF", and
// a sequence cut short does not equal the full letter. The single byte 0xE9 is not U+00E9 either,
// although the numbers agree.
TEST(String, EqualityWithUTF8TextNeedsEveryByteToMatch) {
  struct Case {
    char const* string;
    char const* text;
    bool equal;
  };
  Case const cases[] = {
      {"\xC3\xA9", "\xC3\xA9", true}, {"abc", "ab", false},       {"abc", "abcd", false},
      {"", "", true},                 {"", "a", false},           {"a", "", false},
      {"a", "a\xFF", false},          {"a\xC3\xA9", "a\xC3", false}, {"\xC3\xA9", "\xE9", false},
      {"a", "\x80", false},
  };
  for (Case const& c : cases) {
    for (String const& receiver : everyStorage(c.string)) {
      EXPECT_EQ(receiver == c.text, c.equal) << c.string << " == " << c.text;
      EXPECT_EQ(receiver != c.text, !c.equal);
    }
  }
  for (String const& form : everyStorage(U"\u00E9t\u00E9")) {
    EXPECT_TRUE(form == "\xC3\xA9t\xC3\xA9");
  }
}

TEST(String, ConcatenationKeepsBothOperands) {
  String const a("ab");
  String const b("\u00E9");
  EXPECT_EQ(a + b, String("ab\u00E9"));
  EXPECT_EQ(a, String("ab"));
  // The cast selects the overload for C strings, where a null pointer counts as empty text.
  EXPECT_EQ(static_cast<char const*>(nullptr) + String("x"), String("x"));
  EXPECT_EQ("" + String("x"), String("x"));
  EXPECT_EQ("pre" + String("x"), String("prex"));
  EXPECT_EQ(String() + String(), String());
}

TEST(String, FindCharacterAndSetMembers) {
  // Positions count codepoints: a 0, space 1, b 2, U+00E9 3, c 4, space 5, b 6. Counted in UTF-8
  // bytes, the second space would be at 6.
  String const text("a b\u00E9c b");
  EXPECT_EQ(text.findCharacter(U'b'), 2);
  EXPECT_EQ(text.findCharacter(U'\u00E9'), 3);
  EXPECT_EQ(text.findCharacter(U'z'), -1);
  EXPECT_EQ(String().findCharacter(U'a'), -1);
  EXPECT_EQ(text.findFirstCharacterInSet(CharacterSet::whitespaceSet()), 1);
  EXPECT_EQ(text.findLastCharacterInSet(CharacterSet::whitespaceSet()), 5);
  EXPECT_EQ(String("a b c").findLastCharacterInSet(CharacterSet::whitespaceSet()), 3);
  EXPECT_EQ(String("abc").findFirstCharacterInSet(CharacterSet::digitCharacterSet()), -1);
  EXPECT_EQ(String().findLastCharacterInSet(CharacterSet::whitespaceSet()), -1);
}

// A match must lie completely inside the range: "bc" in "abc" is missed by Range(0, 2), which ends
// after b. The result counts from the start of the text, not of the range. An empty target is
// found at the range's start, unless that start lies beyond the text.
TEST(String, FindSubstringLooksOnlyInsideTheRange) {
  struct Case {
    char const* text;
    char const* target;
    Range range;
    int64_t expected;
  };
  Case const cases[] = {
      {"abc", "", Range(0, 3), 0},
      {"abc", "", Range(2, 1), 2},
      {"abc", "bc", Range(0, 2), -1},
      {"abc", "bc", Range(1, 2), 1},
      {"abcabc", "ca", Range(0, 6), 2},
      {"abcabc", "abc", Range(1, 5), 3},
      {"a\u00E9b\u00E9b", "\u00E9b", Range(2, 3), 3},
      {"abc", "abcd", Range(0, 3), -1},
      // Ranges reaching beyond the text are cut to it; a negative location finds nothing.
      {"abc", "c", Range(1, 1000), 2},
      {"abc", "", Range(5, 0), -1},
      {"abc", "a", Range::kNotFound, -1},
  };
  for (Case const& c : cases) {
    for (String const& text : everyStorage(c.text)) {
      EXPECT_EQ(text.findSubstringInRange(String(c.target), c.range), c.expected)
          << c.text << " / " << c.target;
    }
  }
  EXPECT_EQ(String("abc").findSubstring(String()), 0);
  EXPECT_EQ(String("xxabcabc").findSubstring(String("abc")), 2);
}

TEST(String, FindSubstringWithOptionsComparesReceiverFirst) {
  // Default options are case sensitive, as the second search shows: there "b" is not found in
  // "ABC".
  CharacterCompareOptions ignoreCase;
  ignoreCase.caseSensitive = false;
  String const text("ABC");
  EXPECT_EQ(text.findSubstringInRangeOptions(String("b"), Range(0, 3), ignoreCase), 1);
  EXPECT_EQ(text.findSubstringInRangeOptions(String("b"), Range(0, 3), CharacterCompareOptions()), -1);

  CharacterCompareOptions ignoreAll;
  ignoreAll.caseSensitive = ignoreAll.diacriticSensitive = ignoreAll.widthSensitive = false;
  // (U+00E1, U+FF41) is in a table, (U+FF41, U+00E1) is not.
  EXPECT_EQ(String("x\u00E1").findSubstringInRangeOptions(String("\uFF41"), Range(0, 2), ignoreAll), 1);
  EXPECT_EQ(String("x\uFF41").findSubstringInRangeOptions(String("\u00E1"), Range(0, 2), ignoreAll), -1);
  // The match starts at the third codepoint, index 2. The small e meets U+00C9 only because case
  // and diacritics are both ignored.
  EXPECT_EQ(String("R\u00C9SUM\u00C9").findSubstringInRangeOptions(String("sume"), Range(0, 6), ignoreAll), 2);
}

// An empty part is both prefix and suffix of any text here, the empty one included. A part longer
// than the text is neither.
TEST(String, PrefixAndSuffix) {
  struct Case {
    char const* text;
    char const* part;
    bool prefix;
    bool suffix;
  };
  Case const cases[] = {{"abc", "", true, true},       {"", "", true, true},
                        {"ab", "abc", false, false},   {"abc", "ab", true, false},
                        {"abc", "bc", false, true},    {"abc", "abc", true, true},
                        {"\u00E9a", "\u00E9", true, false}, {"", "a", false, false}};
  for (Case const& c : cases) {
    for (String const& text : everyStorage(c.text)) {
      for (String const& part : everyStorage(c.part)) {
        EXPECT_EQ(text.hasPrefix(part), c.prefix) << c.text << " " << c.part;
        EXPECT_EQ(text.hasSuffix(part), c.suffix) << c.text << " " << c.part;
      }
    }
  }
}

TEST(String, SubstringsShareTheSourceStorage) {
  String const text("abc\u00E9");
  // The largest unsigned length means "up to the end". Adding it to the start 1 would wrap to 0,
  // so the length has to be cut to what the text has left.
  String const tail = text.substring(1, static_cast<unsigned long>(-1));
  EXPECT_EQ(tail, String("bc\u00E9"));
  ASSERT_TRUE(tail.getStorage());
  // The exact type is checked first because the static_cast below is valid only for a
  // SubstringStorage.
  ASSERT_TRUE(hxc::isExactly<hxc::SubstringStorage>(tail.getStorage()));
  auto const& window = static_cast<hxc::SubstringStorage const&>(*tail.getStorage());
  EXPECT_EQ(window.base(), text.getStorage());

  // A substring of a substring refers to the first storage with the offsets added.
  String const inner = tail.substring(1, 2);
  EXPECT_EQ(inner, String("c\u00E9"));
  auto const& innerWindow = static_cast<hxc::SubstringStorage const&>(*inner.getStorage());
  EXPECT_EQ(innerWindow.base(), text.getStorage());
  // tail starts at 1 and inner at 1 within it, which makes 2 in the first storage. Windows
  // therefore do not pile up however often a substring is taken.
  EXPECT_EQ(innerWindow.offset(), 2u);

  // An empty result has no storage at all, whether it starts at the end of the text or asks for
  // length zero.
  EXPECT_EQ(text.substring(4, static_cast<unsigned long>(-1)).getStorage(), nullptr);
  EXPECT_EQ(text.substring(1, 0).getStorage(), nullptr);
  EXPECT_EQ(text.substringFromIndex(4), String());
  EXPECT_EQ(text.substringToIndex(2), String("ab"));
  EXPECT_EQ(text.substringFromRange(Range(2, 2)), String("c\u00E9"));
  // Beyond the text the result is cut, never read outside it.
  EXPECT_EQ(text.substring(2, 100), String("c\u00E9"));
  EXPECT_EQ(text.substring(9, 1), String());
  EXPECT_EQ(text.substringFromRange(Range::kNotFound), String());
}

TEST(String, CaseMappingChangesOnlyASCIILetters) {
  EXPECT_EQ(String::toUpperChar(U'a'), U'A');
  EXPECT_EQ(String::toUpperChar(U'z'), U'Z');
  EXPECT_EQ(String::toUpperChar(U'A'), U'A');
  EXPECT_EQ(String::toUpperChar(U'\u00E9'), U'\u00E9');
  // The largest 32-bit value must pass through unchanged; read as signed it would be -1.
  EXPECT_EQ(String::toUpperChar(char32_t{0xFFFFFFFF}), char32_t{0xFFFFFFFF});
  EXPECT_EQ(String::toLowerChar(U'Q'), U'q');
  EXPECT_EQ(String::toLowerChar(U'\u00C0'), U'\u00C0');
  // "[" directly follows "Z" in ASCII, so this checks the upper end of the letter range.
  EXPECT_EQ(String::toLowerChar(U'['), U'[');
  for (String const& text : everyStorage(U"\u00C0B\u00E9z1")) {
    EXPECT_EQ(text.lowercase(), String("\u00C0b\u00E9z1"));
    EXPECT_EQ(text.uppercase(), String("\u00C0B\u00E9Z1"));
  }
  EXPECT_EQ(String().uppercase(), String());
}

// Live collaboration stores these hashes with its commits: the values may never change.
TEST(String, FnvHashHasFixedValues) {
  EXPECT_EQ(String().fnvHash(), 0u);
  for (String const& text : everyStorage(U"a")) {
    // The hash starts at 0, so the multiplication has no effect on the first codepoint and "a"
    // hashes to its own value, 0x61.
    EXPECT_EQ(text.fnvHash(), 0x61u);
  }
  for (String const& text : everyStorage(U"abc")) {
    EXPECT_EQ(text.fnvHash(), 4082485056u);
  }
  uint32_t expected = 0;
  for (char32_t c : std::u32string(U"\u00E9\U0001F600")) {
    // Multiplication comes before the exclusive or, and unsigned arithmetic wraps at 32 bits.
    // Whole codepoints go in, not UTF-8 bytes, so the storage kind cannot change the hash.
    expected = expected * 0x811C9DC5u ^ static_cast<uint32_t>(c);
  }
  EXPECT_EQ(String("\u00E9\U0001F600").fnvHash(), expected);
}

} // namespace
