// Tests of hxc::String trimming, filtering, splitting, joining, lines, numbers and replacement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "common/core/CharacterSet.h"
#include "common/core/String.h"

namespace {

using hxc::CharacterSet;
using hxc::Range;
using hxc::String;

// Builds the expected lists from C strings, so they can be compared directly with the lists the
// split functions return.
std::vector<String> strings(std::vector<char const*> const& texts) {
  std::vector<String> result;
  for (char const* text : texts) {
    result.emplace_back(text);
  }
  return result;
}

TEST(String, TrimRemovesWhitespaceAndNewlinesAtBothEnds) {
  String text(" \t a b \n");
  text.trim();
  EXPECT_EQ(text, String("a b"));

  // U+2028 and U+0085 count as newlines for trim, besides the ASCII ones.
  String const shared("\u2028xy\u0085");
  String copy = shared;
  copy.trim();
  EXPECT_EQ(copy, String("xy"));
  EXPECT_EQ(shared, String("\u2028xy\u0085")); // the other holder keeps its text

  String digits("12ab34");
  // Each of the two calls works on its own end: the first leaves "ab34" and the second then leaves
  // "ab".
  digits.trimSetLeft(CharacterSet::digitCharacterSet());
  EXPECT_EQ(digits, String("ab34"));
  digits.trimSetRight(CharacterSet::digitCharacterSet());
  EXPECT_EQ(digits, String("ab"));
  // When everything is trimmed, both ends must stop at the same place and leave length 0.
  String all("  ");
  all.trim();
  EXPECT_EQ(all.length(), 0u);
  String empty;
  empty.trim();
  EXPECT_EQ(empty.length(), 0u);
}

TEST(String, StringByTrimmingSharesWhenNothingIsTrimmed) {
  EXPECT_EQ(String("  ").stringByTrimming(CharacterSet::whitespaceSet()), String());
  EXPECT_EQ(String().stringByTrimming(CharacterSet::whitespaceSet()), String());
  String const plain("a b");
  String const same = plain.stringByTrimming(CharacterSet::whitespaceSet());
  EXPECT_EQ(same, plain);
  // Comparing the storage pointers, not just the text, shows that no new storage was made.
  EXPECT_EQ(same.getStorage(), plain.getStorage());
  EXPECT_EQ(String("\t x \t").stringByTrimming(CharacterSet::whitespaceSet()), String("x"));
  // whitespaceSet does not hold the line feed, so only the space at the end goes. trim() takes
  // newlines as well.
  EXPECT_EQ(String("\nx ").stringByTrimming(CharacterSet::whitespaceSet()), String("\nx"));
}

TEST(String, KeepingAndDeletingParts) {
  EXPECT_EQ(String("a1b2").stringByKeepingOnlyCharactersIn(CharacterSet::digitCharacterSet()),
            String("12"));
  EXPECT_EQ(String("ab").stringByKeepingOnlyCharactersIn(CharacterSet::digitCharacterSet()),
            String());
  struct Case {
    char const* text;
    char const* part;
    char const* withoutPrefix;
    char const* withoutSuffix;
  };
  // A part is removed only when the text really starts or ends with it: "xabc" keeps its inner
  // "ab", and a part longer than the text changes nothing. Removing the whole text leaves the
  // empty one.
  Case const cases[] = {{"abc", "ab", "c", "abc"},     {"xabc", "ab", "xabc", "xabc"},
                        {"abc", "", "abc", "abc"},     {"abc", "bc", "abc", "a"},
                        {"abc", "abc", "", ""},        {"ab", "abc", "ab", "ab"},
                        {"", "a", "", ""}};
  for (Case const& c : cases) {
    EXPECT_EQ(String(c.text).stringByDeletingPrefix(String(c.part)), String(c.withoutPrefix))
        << c.text << " " << c.part;
    EXPECT_EQ(String(c.text).stringByDeletingSuffix(String(c.part)), String(c.withoutSuffix))
        << c.text << " " << c.part;
  }
}

TEST(String, SplittingKeepsNonEmptyPiecesInOrder) {
  // The text falls into a, b, an empty piece and c, and the empty one is dropped.
  EXPECT_EQ(String("a, b, , c").splitOnSeparator(String(", ")), strings({"a", "b", "c"}));
  EXPECT_EQ(String("abc").splitOnSeparator(String("x")), strings({"abc"}));
  // An empty separator gives no pieces at all, not the whole text as a separator that does not
  // occur does.
  EXPECT_EQ(String("abc").splitOnSeparator(String()), strings({}));
  EXPECT_EQ(String().splitOnSeparator(String(",")), strings({}));
  EXPECT_EQ(String("aaaa").splitOnSeparator(String("aa")), strings({}));
  // Separators are matched from the left without overlap: "aa" is taken at 0, and the search goes
  // on at 2 with "ab" left. In "aaaa" the matches at 0 and 2 leave only empty pieces.
  EXPECT_EQ(String("aaab").splitOnSeparator(String("aa")), strings({"ab"}));
  EXPECT_EQ(String("\u00E9::\u00FC").splitOnSeparator(String("::")), strings({"\u00E9", "\u00FC"}));

  CharacterSet const comma(String(","));
  EXPECT_EQ(String(",a,,b,").splitOnSet(comma), strings({"a", "b"}));
  EXPECT_EQ(String(",,,").splitOnSet(comma), strings({}));
  EXPECT_EQ(String().splitOnSet(comma), strings({}));
  EXPECT_EQ(String("a b\tc").splitOnSet(CharacterSet::whitespaceSet()), strings({"a", "b", "c"}));

  // Unlike the two splits above, this keeps a piece that trimming empties: the middle piece is a
  // single space and comes back as "". The trimming leaves line feeds alone, so the second text
  // keeps "\nb".
  EXPECT_EQ(String(" a , ,b").commaSeparatedComponents(), strings({"a", "", "b"}));
  EXPECT_EQ(String("a,\nb").commaSeparatedComponents(), strings({"a", "\nb"}));
}

TEST(String, JoiningPutsTheSeparatorBetweenNeighbours) {
  // The separator goes in even next to an empty string, so {"", "a"} gives "/a". A list with one
  // string gets no separator.
  EXPECT_EQ(hxc::stringByJoiningStrings(strings({"", "a"}), String("/")), String("/a"));
  EXPECT_EQ(hxc::stringByJoiningStrings(strings({}), String("/")), String());
  EXPECT_EQ(hxc::stringByJoiningStrings(strings({"a", "b", "c"}), String(", ")), String("a, b, c"));
  EXPECT_EQ(hxc::stringByJoiningStrings(strings({"x"}), String("/")), String("x"));
}

TEST(String, LineRangesEndAtLineFeedsOnly) {
  // Ranges are location and length, without the line feed. The line feed at 1 ends the first line,
  // the one at 2 ends an empty line at 2, and the one at the end of the text opens no further
  // line.
  EXPECT_EQ(String("a\n\nb\n").lineRanges(),
            (std::vector<Range>{Range(0, 1), Range(2, 0), Range(3, 1)}));
  // A carriage return does not end a line here and stays in the range, hence length 2 for "a\r".
  EXPECT_EQ(String("a\r\nb").lineRanges(), (std::vector<Range>{Range(0, 2), Range(3, 1)}));
  EXPECT_EQ(String().lineRanges(), std::vector<Range>{});
  EXPECT_EQ(String("\n").lineRanges(), (std::vector<Range>{Range(0, 0)}));
  EXPECT_EQ(String("a\n\nb\n").lines(), strings({"a", "", "b"}));
}

// Unlike lineRanges, this counts the terminator as part of the line and accepts CR, CRLF and
// U+2028 as well. Range(0, 3) in "ab\ncd\nef" ends at 3, where the line "cd" starts, so that line
// is taken too and the result is Range(0, 6).
TEST(String, LineRangeAroundTakesWholeLinesWithTheLastTerminator) {
  struct Case {
    char const* text;
    Range range;
    Range expected;
  };
  Case const cases[] = {
      {"ab\ncd\nef", Range(4, 0), Range(3, 3)},
      {"ab\ncd\nef", Range(0, 3), Range(0, 6)},
      {"ab\ncd\nef", Range(7, 0), Range(6, 2)},
      {"ab\ncd\nef", Range(1, 4), Range(0, 6)},
      {"a\r\nb", Range(0, 0), Range(0, 3)},
      {"a\rb", Range(0, 0), Range(0, 2)},
      {"a\u2028b", Range(2, 0), Range(2, 1)},
      {"", Range(0, 0), Range(0, 0)},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(String(c.text).lineRangeAround(c.range), c.expected) << c.text;
  }
}

TEST(String, LineForIndexAndRangeOfLineCountCRLFAndCR) {
  String const crlf("a\r\nb");
  EXPECT_EQ(crlf.lineForIndex(0), 0);
  EXPECT_EQ(crlf.lineForIndex(1), 0);
  EXPECT_EQ(crlf.lineForIndex(2), 0);
  EXPECT_EQ(crlf.lineForIndex(3), 1);
  // The index equal to the length is still accepted and gives the last line. One further gives -1.
  EXPECT_EQ(crlf.lineForIndex(4), 1);
  EXPECT_EQ(crlf.lineForIndex(5), -1);
  EXPECT_EQ(crlf.lineForIndex(static_cast<unsigned long>(-1)), -1);
  EXPECT_EQ(String("a\rb").lineForIndex(2), 1);
  EXPECT_EQ(String("a\r").lineForIndex(2), 0);
  EXPECT_EQ(String().lineForIndex(0), 0);
  EXPECT_EQ(String().lineForIndex(1), -1);

  String const mixed("a\r\nb\rc\n");
  EXPECT_EQ(mixed.rangeOfLine(0), Range(0, 3));
  EXPECT_EQ(mixed.rangeOfLine(1), Range(3, 2));
  EXPECT_EQ(mixed.rangeOfLine(2), Range(5, 2));
  // A line feed at the end does open an empty last line, here at 7, the length of the text.
  EXPECT_EQ(mixed.rangeOfLine(3), Range(7, 0));
  EXPECT_EQ(mixed.rangeOfLine(4), Range::kNotFound);
  String const crcr("a\r\rb");
  // Two carriage returns in a row are two terminators, so the second one forms a line of its own,
  // Range(2, 1).
  EXPECT_EQ(crcr.rangeOfLine(0), Range(0, 2));
  EXPECT_EQ(crcr.rangeOfLine(1), Range(2, 1));
  EXPECT_EQ(crcr.rangeOfLine(2), Range(3, 1));
  EXPECT_EQ(String().rangeOfLine(0), Range(0, 0));
  EXPECT_EQ(String().rangeOfLine(1), Range::kNotFound);
  EXPECT_EQ(String("a\r").rangeOfLine(0), Range(0, 2));
  EXPECT_EQ(String("a\r").rangeOfLine(1), Range::kNotFound);
  EXPECT_EQ(String("a").rangeOfLine(static_cast<unsigned long>(-1)), Range::kNotFound);
}

// The editor moves between indexes and line numbers through both operations: on any text the
// line ranges must tile it and every index must lie in the range of its own line.
TEST(String, LineForIndexAndRangeOfLineAgreeOnRandomTexts) {
  // The fixed seed produces the same texts on each run, so a failing round number can be looked up
  // again.
  std::mt19937 random(20240607);
  // Half of the alphabet is CR and LF, so even texts of at most 11 characters often hold CRLF,
  // LFCR and doubled terminators.
  char32_t const alphabet[] = {U'a', U'\r', U'\n', U'b'};
  for (int round = 0; round < 300; ++round) {
    std::u32string codepoints(random() % 12, U'a');
    for (char32_t& c : codepoints) {
      c = alphabet[random() % 4];
    }
    String text;
    text.loadStorageFromUTF32(codepoints.data(), codepoints.size());
    // Holds the end of the previous line, where the next one has to start. A gap or an overlap
    // between two ranges fails at once.
    uint64_t next = 0;
    unsigned long line = 0;
    for (; text.rangeOfLine(line) != Range::kNotFound; ++line) {
      Range const range = text.rangeOfLine(line);
      ASSERT_EQ(static_cast<uint64_t>(range.location), next) << round;
      next = static_cast<uint64_t>(range.rangeEnd());
    }
    // The last range must end at the text's end, otherwise a tail would belong to no line.
    ASSERT_EQ(next, text.length()) << round;
    // The index equal to the length is left out: lineForIndex accepts it, but a range that
    // excludes its own end cannot contain it.
    for (uint64_t i = 0; i < text.length(); ++i) {
      int64_t const number = text.lineForIndex(i);
      ASSERT_GE(number, 0);
      Range const range = text.rangeOfLine(static_cast<unsigned long>(number));
      ASSERT_TRUE(static_cast<int64_t>(i) >= range.location &&
                  static_cast<int64_t>(i) < range.rangeEnd())
          << "round " << round << " index " << i;
    }
  }
}

// Leading white space is skipped and reading stops at the first character that does not fit.
// "0x1A" is 0 as an integer, which stops at x, but 26 as a floating number, where hexadecimal is
// allowed. "1.5e3" gives 1 and 1500. A space after the sign leaves no number, and U+00A0 is not
// skipped.
TEST(String, NumbersReadTheLeadingNumberLikeThePOSIXFunctions) {
  struct Case {
    char const* text;
    int64_t integer;
    double floating;
  };
  Case const cases[] = {
      {"true", 0, 0.0},        {"2", 2, 2.0},          {" 12abc", 12, 12.0},
      {"1.5e3", 1, 1500.0},    {"", 0, 0.0},           {"\t\n-42 ", -42, -42.0},
      {"+7", 7, 7.0},          {"- 7", 0, 0.0},        {"0x1A", 0, 26.0},
      {"12\u00E93", 12, 12.0}, {"\u00A012", 0, 0.0},   {"007", 7, 7.0},
  };
  for (Case const& c : cases) {
    String const text(c.text);
    EXPECT_EQ(text.integerValue(), c.integer) << c.text;
    EXPECT_EQ(text.intValue(), static_cast<int32_t>(c.integer)) << c.text;
    // The truth value follows the integer, so the word "true" reads as false.
    EXPECT_EQ(text.boolValue(), c.integer != 0) << c.text;
    EXPECT_DOUBLE_EQ(text.floatingValue(), c.floating) << c.text;
    // The C functions serve as a second reference, so a wrong expectation in the table would show
    // up as well.
    EXPECT_EQ(text.integerValue(), std::atol(c.text)) << c.text;
    EXPECT_EQ(text.floatingValue(), std::atof(c.text)) << c.text;
  }
  EXPECT_TRUE(std::isinf(String("-inf").floatingValue()));
  // NaN is unequal to itself, so it needs isnan and not a comparison.
  EXPECT_TRUE(std::isnan(String("nan").floatingValue()));
}

// Regression: integers past the limits must saturate instead of overflowing (atoi's result is
// undefined there).
TEST(String, IntegersSaturateAtTheLimitsOfTheirType) {
  int64_t const max64 = std::numeric_limits<int64_t>::max();
  int64_t const min64 = std::numeric_limits<int64_t>::min();
  struct Case {
    char const* text;
    int64_t integer;
    int32_t smaller;
  };
  // Most limits stand next to the value one past them. intValue must clamp to its own range and
  // not cut off the upper bits: 9223372036854775807 would become -1 and 2147483648 the smallest
  // int32_t.
  Case const cases[] = {
      {"9223372036854775807", max64, std::numeric_limits<int32_t>::max()},
      {"9223372036854775808", max64, std::numeric_limits<int32_t>::max()},
      {"99999999999999999999999999", max64, std::numeric_limits<int32_t>::max()},
      {"-9223372036854775808", min64, std::numeric_limits<int32_t>::min()},
      {"-9223372036854775809", min64, std::numeric_limits<int32_t>::min()},
      {"-99999999999999999999999999", min64, std::numeric_limits<int32_t>::min()},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", 2147483648LL, std::numeric_limits<int32_t>::max()},
      {"-2147483648", -2147483648LL, std::numeric_limits<int32_t>::min()},
      {"-2147483649", -2147483649LL, std::numeric_limits<int32_t>::min()},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(String(c.text).integerValue(), c.integer) << c.text;
    EXPECT_EQ(String(c.text).intValue(), c.smaller) << c.text;
    EXPECT_TRUE(String(c.text).boolValue()) << c.text;
  }
}

TEST(String, ReplacingRangesAndOccurrences) {
  EXPECT_EQ(String("abcdef").stringByReplacingRange(Range(1, 2), String("X")), String("aXdef"));
  // A range of length 0 replaces nothing and so inserts, here at the end of the text.
  EXPECT_EQ(String("abc").stringByReplacingRange(Range(3, 0), String("!")), String("abc!"));
  // The range is cut to the text, so only "bc" is removed.
  EXPECT_EQ(String("abc").stringByReplacingRange(Range(1, 99), String()), String("a"));

  // The search runs from the left and continues after each match: "aa" at 0 becomes "b" and the
  // remaining "a" stays.
  EXPECT_EQ(String("aaa").stringByReplacingAllOccurences(String("aa"), String("b")), String("ba"));
  EXPECT_EQ(String("abcabc").stringByReplacingAllOccurences(String("bc"), String("x")),
            String("axax"));
  // Text a replacement brings in is never searched again.
  EXPECT_EQ(String("ab").stringByReplacingAllOccurences(String("a"), String("aa")), String("aab"));
  EXPECT_EQ(String("\u00E9t\u00E9").stringByReplacingAllOccurences(String("\u00E9"), String()),
            String("t"));
  String const untouched("abc");
  // Without a match the result shares the receiver's storage; no copy is built.
  EXPECT_EQ(untouched.stringByReplacingAllOccurences(String("z"), String("y")).getStorage(),
            untouched.getStorage());

  // Starts as true so that it matters what each call writes: the search for "zz" below has to set
  // it to false.
  bool found = true;
  EXPECT_EQ(String("abcabc").stringByReplacingFirstOccurence(String("bc"), String("x"), &found),
            String("axabc"));
  EXPECT_TRUE(found);
  EXPECT_EQ(String("abcabc").stringByReplacingFirstOccurence(String("zz"), String("x"), &found),
            String("abcabc"));
  EXPECT_FALSE(found);
  // Here an empty target does occur, at the start, so the replacement goes in front.
  // stringByReplacingAllOccurences treats an empty target as absent.
  EXPECT_EQ(String("abc").stringByReplacingFirstOccurence(String(), String("x"), &found),
            String("xabc"));
  EXPECT_TRUE(found);
  // The flag can be left out when the caller does not need it.
  EXPECT_EQ(String("ab").stringByReplacingFirstOccurence(String("abc"), String("x")), String("ab"));
}

// Regression: an empty target was found again at the same place without end; it now occurs
// nowhere and the receiver comes back unchanged.
TEST(String, ReplacingAllOccurrencesOfNothingEnds) {
  EXPECT_EQ(String("abc").stringByReplacingAllOccurences(String(), String("x")), String("abc"));
  EXPECT_EQ(String().stringByReplacingAllOccurences(String(), String("x")), String());
}

} // namespace
