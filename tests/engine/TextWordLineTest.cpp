// The reading of one line of `pdftotext -bbox` output into a word (textWordOfLine), which the
// page comparisons take every word's box from: each line of a table against what the pattern
// <word xMin="N" yMin="N" xMax="N" yMax="N">TEXT</word> (N of digits, '-' and '.', TEXT without
// '<') finds first in it, if anything.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/tex/output/PDFPeerSupport.h"

namespace hxt::test {
namespace {

struct WordLine {
  char const* line;
  bool isWord;
  double xMin, yMin, xMax, yMax;
  char const* text;
};

TEST(TextWordLine, ReadsTheFirstWellFormedWordOfTheLine) {
  WordLine const cases[] = {
      {R"(    <word xMin="56.800000" yMin="57.208000" xMax="95.488000" yMax="67.171000">Colour</word>)",
       true, 56.8, 57.208, 95.488, 67.171, "Colour"},
      {R"(<word xMin="-1.5" yMin="-0.25" xMax="3" yMax="4.">a&amp;b</word>)", true, -1.5, -0.25, 3, 4,
       "a&amp;b"},
      {R"(<word xMin="1" yMin="2" xMax="3" yMax="4"></word>)", true, 1, 2, 3, 4, ""},
      {"<word xMin=\"1\" yMin=\"2\" xMax=\"3\" yMax=\"4\">\xEF\xBF\xBD\xCE\x94</word>", true, 1, 2, 3, 4,
       "\xEF\xBF\xBD\xCE\x94"},
      // A broken word before a whole one: the whole one is read.
      {R"(<word xMin="1" yMin="2" xMax="3" yMax="4">x<word xMin="5" yMin="6" xMax="7" yMax="8">y</word>)",
       true, 5, 6, 7, 8, "y"},
      {R"(<word xMin="1" yMin="2" xMax="3" yMax="4">a</word><word xMin="5" yMin="6" xMax="7" yMax="8">b</word>)",
       true, 1, 2, 3, 4, "a"},
      {R"(<word xMin="1" yMin="2" xMax="3" yMax="4">a</wordy>)", false, 0, 0, 0, 0, ""},
      {R"(<word xMin="1" yMin="2" xMax="3" yMax="4">a)", false, 0, 0, 0, 0, ""},
      {R"(<word xMin="1e3" yMin="2" xMax="3" yMax="4">a</word>)", false, 0, 0, 0, 0, ""},
      {R"(<word xMin="" yMin="2" xMax="3" yMax="4">a</word>)", false, 0, 0, 0, 0, ""},
      {R"(<word xMin="1" xMax="3" yMin="2" yMax="4">a</word>)", false, 0, 0, 0, 0, ""},
      {R"(<word  xMin="1" yMin="2" xMax="3" yMax="4">a</word>)", false, 0, 0, 0, 0, ""},
      {R"(<word xMin="1" yMin="2" xMax="3" yMax="4)", false, 0, 0, 0, 0, ""},
      {R"(  <page width="595.276000" height="841.890000">)", false, 0, 0, 0, 0, ""},
      {"", false, 0, 0, 0, 0, ""},
  };
  std::regex const pattern(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  for (WordLine const& expected : cases) {
    SCOPED_TRACE(expected.line);
    std::string const line = expected.line;
    TextWord word;
    bool const found = textWordOfLine(line, 7, word);
    std::smatch match;
    EXPECT_EQ(found, std::regex_search(line, match, pattern));
    ASSERT_EQ(found, expected.isWord);
    if (found) {
      EXPECT_EQ(word.page, 7);
      EXPECT_DOUBLE_EQ(word.xMin, expected.xMin);
      EXPECT_DOUBLE_EQ(word.yMin, expected.yMin);
      EXPECT_DOUBLE_EQ(word.xMax, expected.xMax);
      EXPECT_DOUBLE_EQ(word.yMax, expected.yMax);
      EXPECT_EQ(word.text, expected.text);
      EXPECT_EQ(word.text, match[5].str());
    }
  }
}

} // namespace
} // namespace hxt::test
