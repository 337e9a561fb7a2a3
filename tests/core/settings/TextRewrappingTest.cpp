// Hard wrapping: break points and whole texts rewrapped.
#include "core/settings/TextRewrapping.h"

#include <gtest/gtest.h>

namespace zd {
namespace {

TEST(TextRewrapping, BreakPointsPreferWhiteSpaceWithinTheWidth) {
  struct Case {
    char const* line;
    int64_t width;
    int64_t expected;
  } const cases[] = {
      {"abcd efgh ijkl", 10, 9},       // the last white space in the window
      {"abcd,efghijklmn", 10, 4},      // no white space: the comma
      {"abcdefgh ij", 5, 8},           // nothing within: the first white space beyond
      {"abcdefgh,ij", 5, 8},           // nor white space anywhere: the first non-word character
      {"\\abcdefghi", 5, -1},          // a backslash is a word character
      {" abcdefghij", 5, -1},          // a break never falls on the first character
      {"abc", 5, -1},                  // fits
      {"abc def", -1, -1},             // a negative width never breaks
      {"abc def", 0, 3},               // width 0: only the forward scans
      {"ab{cd}ef gh", 4, 2},           // the brace: the last non-word character in the window
      {"x$y", 1, 1},
  };
  for (auto const& c : cases) {
    hxc::String const text(c.line);
    EXPECT_EQ(firstBreakInRange(text, hxc::Range(0, text.length()), c.width), c.expected) << c.line;
  }
  // Absolute indices inside a larger text.
  hxc::String const text("first\nabcd efgh ijkl\n");
  EXPECT_EQ(firstBreakInRange(text, hxc::Range(6, 14), 10), 15);
}

TEST(TextRewrapping, TextsAreRewrappedLineByLine) {
  struct Case {
    char const* text;
    int64_t width;
    char const* expected;
  } const cases[] = {
      {"abcd efgh ijkl\n", 10, "abcd efgh\nijkl\n"},
      {"abcd,efghijklmn", 10, "abcd\n,efghijklmn"},
      {"abcdefgh ij", 5, "abcdefgh\nij"},
      {"\\abcdefghi\n", 5, "\\abcdefghi\n"},
      {"   abcdefghij\n", 5, "abcdefghij\n"},
      {"abcde\n", 5, "abcde\n"},        // exactly the width: counts as longer, but no break
      {"  abc \n", 6, "abc\n"},         // ... and with leading white space it is trimmed
      {"abcd\n", 5, "abcd\n"},
      {"      \n", 3, "\n"},
      {"one two three four\nfive\n", 8, "one two\nthree\nfour\nfive\n"},
      {"abc def\r\nxy", 5, "abc\ndef\nxy"}, // only the line feed is kept aside; the rest is trimmed
      {"abc def ghi", -1, "abc def ghi"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(rewrappedStringForColumnWidth(hxc::String(c.text), c.width), c.expected) << c.text;
  }
}

} // namespace
} // namespace zd
