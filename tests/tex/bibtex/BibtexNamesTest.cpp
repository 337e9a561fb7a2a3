// Name lists: counting names and formatting one name by a format string, checked against the
// expected text and, where Debian's bibtex is installed, against its run.
#include <gtest/gtest.h>

#include "tests/tex/bibtex/BibtexTestSupport.h"

namespace hxt::bibtest {
namespace {

struct NameCase {
  char const* names;
  int number;
  char const* format;
  char const* formatted;
  char const* message; // "" for none
};

constexpr char const* kFull = "{ff~}{vV~}{ll}{, jj}";

constexpr NameCase kNameCases[] = {
    {"Hendrik van Drumm", 1, kFull, "Hendrik van Drumm", ""},
    {"van Drumm, Hendrik", 1, kFull, "Hendrik van Drumm", ""},
    {"Tassel, Jr., Miro", 1, kFull, "Miro Tassel, Jr.", ""},
    {"Otmar B. Quellin", 1, "{f.~}{vV~}{ll}", "O.~B. Quellin", ""},
    {"{\\'E}lodie Ranst", 1, "{f.}", "{\\'E}.", ""},
    // A brace group without a backslash never decides; the lower-case r after it makes the
    // token a von token, so the first part is empty (as bibtex has it).
    {"{Ch}ristine Ranst", 1, "{f.}", "", ""},
    {"{Ch}ristine Ranst", 1, "{vv}/{ll}", "{Ch}ristine/Ranst", ""},
    {"Jean-Luc Ferrand", 1, "{ff}", "Jean-Luc", ""},
    {"Jean-Luc Ferrand", 1, "{f.}", "J.-L.", ""},
    {"Jean-Luc Ferrand", 1, "{ll}", "Ferrand", ""},
    {"Brusk-Halloway", 1, "{ll}|{ff}", "Brusk-Halloway|", ""},
    {"Hendrik Drumm", 1, "{vV~}x", "x", ""},
    {"Ludwig van der Beethoven", 1, "{vv}/{ll}", "van~der/Beethoven", ""},
    {"Charles Louis Xavier Joseph de la Vall{\\'e}e Poussin", 1, "{vv~}{ll}{, f.}",
     "de~la Vall{\\'e}e~Poussin, C. L. X.~J.", ""},
    {"{\\OE}dipus {\\oe}rsted", 1, "{vv}|{ll}", "|{\\oe}rsted", ""},
    {"Alpha and Beta and {Gamma and Delta}", 3, "{ll}", "{Gamma and Delta}", ""},
    {"Ann Smith", 1, "{ff}{ X}", "Ann", "The format string \"{ff}{ X}\" has an illegal brace-level-1 letter\n"},
    {"Miro Tassel", 1, "{ff}{, }", "Miro, ", ""},
    {"Miro Tassel", 1, "{ll}{ff", "Tassel",
     "Warning--\"{ll}{ff\" isn't a brace-balanced string\nwhile executing--line 7 of file s.bst\n"},
    {"Alpha and Beta", 3, "{ll}", "Beta", "There aren't 3 names in \"Alpha and Beta\"\n"},
    {"", 1, "{ll}", "", "There is no name in \"\"\n"},
    {"Smith, John,", 1, "{ll}/{ff}", "Smith/John", "Name 1 in \"Smith, John,\" has a comma at the end\n"},
    {"a, b, c, d", 1, "{ll}/{jj}/{ff}", "a/b/c~d", "Too many commas in name 1 of \"a, b, c, d\"\n"},
    {"Ann Smith}", 1, "{ll}", "Smith", "Warning--\"Ann Smith}\" isn't a brace-balanced string\n"},
    {"Ann Smith", 0, "{ll}", "", ""},
    // A name that starts with its comma has no last part, and its von part ends before its first
    // token (regression: the last part read a token before the first, outside the table).
    {", Jr.", 1, "{vv~}{ll}{, jj}{, ff}", "~, Jr.", ""},
    {", Jr.", 1, "{f.~}{ll~}", "J.~", ""},
    {", Jr.", 1, "{l}|{vv}|{ff}|{jj}", "||Jr.|", ""},
    {", Jr., First", 1, "{ll}{ll}/{jj}", "/Jr.", ""},
};

// The number of names, then the formatted name, as two .bbl lines.
std::string nameExpression(NameCase const& c) {
  std::string const names = std::string("\"") + c.names + "\"";
  return names + " num.names$ int.to.str$ \" \" * " + names + " #" + std::to_string(c.number) + " \"" + c.format +
         "\" format.name$ *";
}

class BibtexNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(BibtexNames, FormatLikeTheExpectedAndDebianBibtex) {
  NameCase const& c = GetParam();
  Comparison const run = compareWithReference(expressionFiles(nameExpression(c)));
  std::string const bbl = run.ours.bbl;
  std::size_t const blank = bbl.find(' ');
  ASSERT_NE(blank, std::string::npos) << bbl;
  EXPECT_EQ(bbl.substr(blank + 1), std::string(c.formatted) + "]\n") << c.names;
  std::string const ours = messages(run.ours.blg);
  if (std::string(c.message).empty()) {
    EXPECT_EQ(ours, "");
  } else {
    EXPECT_EQ(ours.rfind(c.message, 0), 0u) << ours;
  }
  if (run.hasReference) {
    EXPECT_EQ(run.ours.bbl, run.reference.bbl);
    EXPECT_EQ(filteredTranscript(run.ours.blg), filteredTranscript(run.reference.blg));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BibtexNames, ::testing::ValuesIn(kNameCases));

TEST(BibtexNames, CountsNamesOnlyAtBraceLevelZeroBetweenBlanks) {
  struct Count {
    char const* names;
    char const* count;
  };
  for (Count const& c : {Count{"Alpha and Beta and {Gamma and Delta}", "[3]\n"}, Count{"Sand and Pandora", "[2]\n"},
                         Count{"", "[0]\n"}, Count{"and Smith", "[1]\n"}, Count{"A AND B and\tC", "[3]\n"}}) {
    Comparison const run =
        compareWithReference(expressionFiles(std::string("\"") + c.names + "\" num.names$ int.to.str$"));
    EXPECT_EQ(run.ours.bbl, c.count) << c.names;
    if (run.hasReference) {
      EXPECT_EQ(run.reference.bbl, c.count) << c.names;
    }
  }
}

} // namespace
} // namespace hxt::bibtest
