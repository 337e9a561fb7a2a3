// The page comparisons' line-by-line check of `pdftotext -raw`'s reading (firstLineDifference):
// lines compared without blanks, a glyph no file names standing for any one character or for a
// control character the peer's reading drops, and a line break in another place reported.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/PageComparison.h"

namespace hxt::test {
namespace {

TEST(LineOrderDifference, AgreesUpToBlanksAndUnnamedGlyphsAndFindsAMovedLineBreak) {
  std::string const replacement = "\xEF\xBF\xBD"; // U+FFFD
  std::string const summation = "\xE2\x88\x91";   // U+2211, our name of cmex10's summation sign
  struct Case {
    char const* what;
    std::string ours;
    std::string theirs;
    bool agree;
  } const cases[] = {
      {"the same lines, blanks aside", "Energy E = mc2\nand x2\n", "Energy E=mc2\n and  x2\n\n", true},
      // Regression: the text after a subscript stayed on the subscript's line in our file, and
      // only the blank-free comparison of the whole text was made, which could not see it.
      {"a line broken elsewhere", "a multigraph Kn1...np .\nThe conditions\n",
       "a multigraph Kn1...np\n.\nThe conditions\n", false},
      {"lines in another order", "k=1\nn\n", "n\nk=1\n", false},
      {"a line missing", "one\ntwo\n", "one\n", false},
      {"a glyph we cannot name for one of theirs", "Let " + replacement + "\n", "Let b\n", true},
      {"our named operator for the peer's code", summation + "\nk=1\n", "P\nk=1\n", true},
      {"a peer's line of control characters only, and ours of U+FFFD for it",
       "d\n" + replacement + "\nnext\n", "d\n\x13\nnext\n", true},
      {"our line of an unnamed glyph before a line that matches theirs", "j\n" + replacement + "\n" +
       summation + "\nk\n", "j\n" + summation + "\nk\n", true},
      {"unnamed glyphs of ours splitting what the peer reads as one line",
       "Hn-1\n" + replacement + "\n" + replacement + "\nSu\n. (27)\n", "Hn-1 Su\n. (27)\n", true},
      {"two lines of words are not one of theirs", "Kn1...np\n.\n", "Kn1...np .\n", false},
  };
  for (Case const& test : cases) {
    std::string const difference = firstLineDifference(test.ours, test.theirs);
    EXPECT_EQ(difference.empty(), test.agree) << test.what << "\n" << difference;
  }
  EXPECT_EQ(firstLineDifference("a\nb .\nc\n", "a\nb\n.\nc\n"),
            "first difference at line 2 of theirs\n--- ours:\n   a\n>> b.\n   c\n--- theirs:\n   a\n>> b\n"
            "   .\n   c\n");
}

} // namespace
} // namespace hxt::test
