// Tests of hxc::CharacterSet: construction, membership, derived sets and the predefined sets.
#include "common/core/CharacterSet.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <vector>

#include "common/core/String.h"

namespace {

using hxc::CharacterSet;
using hxc::CharacterSetRange;
using hxc::String;

// Sets are built from strings, range tables and other sets, then probed with isMember and
// memberCount. A set is a member list plus an inverse flag, and the tests keep the two apart:
// merging, including and excluding work on the list, while isMember answers after the flag is
// applied. Derived sets are new objects, so the source set can be probed again afterwards.
// stringOf loads raw UTF-32 values, which lets a test put a value beyond Unicode into a set.
String stringOf(std::u32string const& codepoints) {
  String text;
  text.loadStorageFromUTF32(codepoints.data(), codepoints.size());
  return text;
}

TEST(CharacterSet, EmptySetHoldsNothingAndItsInverseEverything) {
  CharacterSet const empty;
  CharacterSet const all = empty.inverseSet();
  // The last value is the largest a char32_t can hold here, far past U+10FFFF, so the inverse has
  // to answer true even where no stored member could be near.
  for (char32_t c : {U'\0', U'A', U'\u00A0', U'\U0010FFFF', char32_t{0xFFFFFFFF}}) {
    EXPECT_FALSE(empty.isMember(c)) << static_cast<uint32_t>(c);
    EXPECT_TRUE(all.isMember(c)) << static_cast<uint32_t>(c);
  }
  EXPECT_EQ(empty.memberCount(), 0u);
}

TEST(CharacterSet, StringMembersCollapseRepeats) {
  // The string has eleven characters with 0 at both ends, hence ten members. The slash and colon
  // probed below are the direct neighbours of 0 and 9.
  CharacterSet const digits(String("01234567890"));
  EXPECT_EQ(digits.memberCount(), 10u);
  EXPECT_TRUE(digits.isMember(U'0'));
  EXPECT_TRUE(digits.isMember(U'9'));
  EXPECT_FALSE(digits.isMember(U'/'));
  EXPECT_FALSE(digits.isMember(U':'));
}

TEST(CharacterSet, InverseFlipsMembersAndCodepointsBeyondTheLargest) {
  CharacterSet const a(String("A"));
  CharacterSet const notA = a.inverseSet();
  EXPECT_TRUE(a.isMember(U'A'));
  EXPECT_FALSE(a.isMember(U'B'));
  EXPECT_FALSE(notA.isMember(U'A'));
  EXPECT_TRUE(notA.isMember(U'B'));
  EXPECT_TRUE(notA.isMember(U'\u4E00'));
  EXPECT_TRUE(notA.inverseSet().isMember(U'A'));
  EXPECT_FALSE(notA.inverseSet().isMember(U'\u4E00'));
}

TEST(CharacterSet, RangeTableStopsAtNegativeEntryAndSkipsZeroCounts) {
  CharacterSetRange const empty[] = {{-1, -1}, {0x41, 1}};
  EXPECT_EQ(CharacterSet(empty).memberCount(), 0u);

  // Each entry is a first code point and a count, so {0x42, 2} gives B and C. A zero count adds
  // nothing but lets reading go on, while a negative count ends the table even when the code point
  // is valid, so P is never reached.
  CharacterSetRange const table[] = {{0x41, 0}, {0x42, 2}, {0x60, -1}, {0x50, 1}};
  CharacterSet const set(table);
  EXPECT_FALSE(set.isMember(U'A'));
  EXPECT_TRUE(set.isMember(U'B'));
  EXPECT_TRUE(set.isMember(U'C'));
  EXPECT_FALSE(set.isMember(U'D'));
  EXPECT_FALSE(set.isMember(U'P')); // after the end entry
}

TEST(CharacterSet, RangeTableReadsAtMostOneThousandEntries) {
  std::vector<CharacterSetRange> table;
  // The ranges are two apart so that each adds exactly one separate member, which makes
  // memberCount equal to the number of entries read. Entry 999, at 0x17CE, is the last one in, and
  // entry 1000, at 0x17D0, is left out.
  for (int32_t i = 0; i < 1001; ++i) {
    table.push_back({0x1000 + 2 * i, 1});
  }
  table.push_back({-1, -1});
  CharacterSet const set(table.data());
  EXPECT_EQ(set.memberCount(), 1000u);
  EXPECT_TRUE(set.isMember(0x1000 + 2 * 999));
  EXPECT_FALSE(set.isMember(0x1000 + 2 * 1000));
}

TEST(CharacterSet, PredefinedSetsHoldExactlyTheirMembers) {
  struct Case {
    CharacterSet const& set;
    std::u32string members;
    std::u32string others;
  };
  // Many of the non-members sit right beside a range's edge, such as U+02FF and U+0370 around
  // U+0300 to U+036F, so a range that is off by one fails here.
  Case const cases[] = {
      {CharacterSet::whitespaceSet(), U"\t ", U"\n\r\u000B\u00A0\u0085\u2028"},
      {CharacterSet::newlineSet(), U"\n\u000B\u000C\r\u0085\u2028\u2029", U"\t \u0084\u2027\u202A"},
      {CharacterSet::whitespaceNewlineSet(), U"\t\n\u000B\u000C\r \u0085\u2028\u2029",
       U"\u0008\u000E\u001F\u00A0\u3000"},
      {CharacterSet::digitCharacterSet(), U"0123456789", U"/:\u0660\uFF10"},
      {CharacterSet::combiningCharacterSet(), U"\u0300\u036F\u1AB0\u1ABE\u1DC0\u1DFF\u20D0\u20F0\uFE20\uFE2F",
       U"\u02FF\u0370\u1ABF\u20F1\uFE30"},
      {CharacterSet::letterCharacterSet(),
       U"Aa\u00AA\u00B2\u00B3\u00B5\u00B9\u00BA\u00BC\u00BD\u00BE\u0301\u2160\u2460\u4E00\U00020000\U000E0100",
       U"019\u0660 .!\u00A0\u00D7\u00F7\u2000"},
  };
  for (Case const& c : cases) {
    for (char32_t member : c.members) {
      EXPECT_TRUE(c.set.isMember(member)) << std::hex << static_cast<uint32_t>(member);
    }
    for (char32_t other : c.others) {
      EXPECT_FALSE(c.set.isMember(other)) << std::hex << static_cast<uint32_t>(other);
    }
  }
  // The counts catch extra members that the probes miss. Newlines are U+000A to U+000D plus
  // U+0085, U+2028 and U+2029, which makes seven; tab and space bring the union to nine.
  EXPECT_EQ(CharacterSet::whitespaceSet().memberCount(), 2u);
  EXPECT_EQ(CharacterSet::newlineSet().memberCount(), 7u);
  EXPECT_EQ(CharacterSet::whitespaceNewlineSet().memberCount(), 9u);
}

// The letter set is generated from the Unicode data; ICU carries the same data independently.
TEST(CharacterSet, LetterSetMatchesUnicode52CategoriesAsICUKnowsThem) {
  // Letter numbers and other numbers count as letters here but decimal digits do not, so U+00B2 is
  // a member and 0 is not.
  uint32_t const letterMask = U_GC_L_MASK | U_GC_M_MASK | U_GC_NL_MASK | U_GC_NO_MASK;
  CharacterSet const& letters = CharacterSet::letterCharacterSet();
  int mismatches = 0;
  for (UChar32 c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
    UVersionInfo age;
    u_charAge(c, age);
    // An unassigned code point has age 0.0 and so passes this test, but its category is outside
    // the mask, so it is still expected to be absent.
    bool const assignedBy52 = age[0] < 5 || (age[0] == 5 && age[1] <= 2);
    // Categories that crossed the set's boundary after Unicode 5.2.
    bool const changedSince = c == 0x0CF1 || c == 0x0CF2 || c == 0x19DA;
    bool const expected = assignedBy52 && !changedSince && (U_GET_GC_MASK(c) & letterMask) != 0;
    if (letters.isMember(static_cast<char32_t>(c)) != expected) {
      ++mismatches;
      ADD_FAILURE() << "U+" << std::hex << c << " expected " << expected;
    }
  }
  EXPECT_FALSE(letters.isMember(0x110000));
}

TEST(CharacterSet, MergingInvertedSetsJoinsTheirMemberLists) {
  CharacterSet const notA = CharacterSet(String("A")).inverseSet();
  CharacterSet const notB = CharacterSet(String("B")).inverseSet();
  // The member lists join to A and B and the result stays inverted, so in terms of what isMember
  // accepts, the merge is an intersection.
  CharacterSet const merged = notA.setMergingSet(notB);
  EXPECT_TRUE(merged.isInverted());
  EXPECT_FALSE(merged.isMember(U'A'));
  EXPECT_FALSE(merged.isMember(U'B'));
  EXPECT_TRUE(merged.isMember(U'C'));
  // The receiver is unchanged.
  EXPECT_TRUE(notA.isMember(U'B'));
}

TEST(CharacterSetDeathTest, MergingSetsWithDifferentInverseFlagsPanics) {
  CharacterSet const a(String("A"));
  // A set and its own inverse differ only in the flag, so the flag alone must cause the panic.
  EXPECT_EXIT((void)a.setMergingSet(a.inverseSet()), ::testing::ExitedWithCode(1),
              "Cannot merge sets with different inverse flags");
}

TEST(CharacterSet, IncludingAndExcludingActOnTheMemberList) {
  CharacterSet const abc(String("abc"));
  CharacterSet const more = abc.similarSetIncludingCharacters({U'x', U'd'});
  // Excluding z, which is not a member, has no effect, so only b goes and two members remain.
  CharacterSet const fewer = abc.similarSetExcludingCharacters({U'b', U'z'});
  EXPECT_EQ(more.memberCount(), 5u);
  EXPECT_TRUE(more.isMember(U'd'));
  EXPECT_TRUE(more.isMember(U'x'));
  EXPECT_FALSE(more.isMember(U'w'));
  EXPECT_EQ(fewer.memberCount(), 2u);
  EXPECT_TRUE(fewer.isMember(U'a'));
  EXPECT_FALSE(fewer.isMember(U'b'));
  EXPECT_TRUE(fewer.isMember(U'c'));

  // On an inverted set, including removes from the effective contents and excluding adds.
  CharacterSet const notAbc = abc.inverseSet();
  // The member list becomes a, b, c and x, and the inversion then shuts x out.
  EXPECT_FALSE(notAbc.similarSetIncludingCharacters({U'x'}).isMember(U'x'));
  EXPECT_TRUE(notAbc.similarSetExcludingCharacters({U'a'}).isMember(U'a'));

  // Excluding from inside a long run splits it and keeps both ends.
  CharacterSet const digits = CharacterSet::digitCharacterSet().similarSetExcludingCharacters(
      {U'0', U'5', U'9'});
  // Removing 0 and 9 trims the ends of the run and removing 5 splits it, leaving 1 to 4 and 6 to
  // 8.
  EXPECT_EQ(digits.memberCount(), 7u);
  for (char32_t c : std::u32string(U"1234678")) {
    EXPECT_TRUE(digits.isMember(c));
  }
}

// Regression: the bitmap grows to the largest member; a stray value near 2^32 (which a String
// can hold unchecked) must not allocate half a gigabyte or read outside it.
TEST(CharacterSet, MembersBeyondUnicodeStayCheap) {
  CharacterSet const set(stringOf({U'a', char32_t{0xFFFFFFF0}}));
  EXPECT_TRUE(set.isMember(U'a'));
  EXPECT_TRUE(set.isMember(char32_t{0xFFFFFFF0}));
  EXPECT_FALSE(set.isMember(char32_t{0xFFFFFFF1}));
  // U+10FFFF lies between the two members, so it shows that the gap is not filled in.
  EXPECT_FALSE(set.isMember(U'\U0010FFFF'));
  CharacterSet const inverse = set.inverseSet();
  EXPECT_FALSE(inverse.isMember(char32_t{0xFFFFFFF0}));
  EXPECT_TRUE(inverse.isMember(char32_t{0xFFFFFFFF}));
  EXPECT_TRUE(inverse.isMember(U'b'));
}

} // namespace
