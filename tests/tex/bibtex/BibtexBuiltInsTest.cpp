// The built-in functions of the style language: results and misuse messages, each checked
// against the expected text and, where Debian's bibtex is installed, against its run.
#include <gtest/gtest.h>

#include "tests/tex/bibtex/BibtexTestSupport.h"

namespace hxt::bibtest {
namespace {

struct ExpressionCase {
  char const* expression; // leaves one string on the stack
  char const* bbl;        // the bracketed line it writes
  char const* message;    // what the transcript says about it ("" for nothing)
};

constexpr ExpressionCase kBuiltInCases[] = {
    {"\"a\" \"b\" *", "[ab]\n", ""},
    {"#5 #3 - int.to.str$", "[2]\n", ""},
    {"#5 #3 > int.to.str$", "[1]\n", ""},
    {"#5 #3 < int.to.str$", "[0]\n", ""},
    {"\"x\" \"x\" = int.to.str$", "[1]\n", ""},
    // 32-bit arithmetic wraps around.
    {"#2147483647 #1 + int.to.str$", "[-2147483648]\n", ""},
    {"#-2147483647 #2 - int.to.str$", "[2147483647]\n", ""},
    {"#0 int.to.str$", "[0]\n", ""},
    {"#-45 int.to.str$", "[-45]\n", ""},
    {"\"abc\" #1 #2 substring$", "[ab]\n", ""},
    {"\"abcdef\" #-2 #3 substring$", "[cde]\n", ""},
    {"\"abc\" #1 #10 substring$", "[abc]\n", ""},
    {"\"abc\" #0 #1 substring$", "[]\n", ""},
    {"\"abc\" #2 #10 substring$", "[bc]\n", ""},
    {"\"{\\ss}\" \"u\" change.case$", "[{SS}]\n", ""},
    {"\"{\\i } x\" \"u\" change.case$", "[{I} X]\n", ""},
    {"\"{\\AA}rhus\" \"l\" change.case$", "[{\\aa}rhus]\n", ""},
    {"\"{\\AA}rhus\" \"t\" change.case$", "[{\\AA}rhus]\n", ""},
    {"\"The Book: A Study\" \"t\" change.case$", "[The book: A study]\n", ""},
    {"\"ABC {DEF}\" \"l\" change.case$", "[abc {DEF}]\n", ""},
    {"\"Smith}\" add.period$", "[Smith}.]\n", ""},
    {"\"Who?\" add.period$", "[Who?]\n", ""},
    {"\"\" add.period$", "[]\n", ""},
    {"\"{\\'E}cole\" purify$", "[Ecole]\n", ""},
    {"\"Dvo{\\v{r}}{\\'a}k\" purify$", "[Dvorak]\n", ""},
    {"\"a-b~c\" purify$", "[a b c]\n", ""},
    {"\"{\\OE}uvre {\\ss}\" purify$", "[OEuvre ss]\n", ""},
    {"\"{\\oe}uvre\" text.length$ int.to.str$", "[5]\n", ""},
    {"\"{ab}c\" text.length$ int.to.str$", "[3]\n", ""},
    {"\"{\\oe}uvre\" #2 text.prefix$", "[{\\oe}u]\n", ""},
    {"\"{ab\" #1 text.prefix$", "[{a}]\n", ""},
    {"\"{\\ss}\" width$ int.to.str$", "[500]\n", ""},
    {"\"Wat\" width$ int.to.str$", "[1917]\n", ""},
    {"\"A\" chr.to.int$ int.to.str$", "[65]\n", ""},
    {"#65 int.to.chr$", "[A]\n", ""},
    {"quote$", "[\"]\n", ""},
    {"\"a\" \"b\" swap$ *", "[ba]\n", ""},
    {"\"  \" empty$ int.to.str$", "[1]\n", ""},
    {"\"x\" duplicate$ *", "[xx]\n", ""},
    {"#1 { \"yes\" } { \"no\" } if$", "[yes]\n", ""},
    {"#0 { \"yes\" } { \"no\" } if$", "[no]\n", ""},
    {"#0 'i := { i #3 < } { i #1 + 'i := } while$ i int.to.str$", "[3]\n", ""},
    {"\"abc\" 's := s s *", "[abcabc]\n", ""},
    {"preamble$", "[]\n", ""},
    // Misuse: reported, counted, and the built-in's default result.
    {"#128 int.to.chr$", "[]\n",
     "128 isn't valid ASCII\nwhile executing---line 7 of file s.bst\n"},
    {"\"ab\" chr.to.int$ int.to.str$", "[0]\n",
     "\"ab\" isn't a single character\nwhile executing---line 7 of file s.bst\n"},
    {"\"x\" \"q\" change.case$", "[x]\n",
     "q is an illegal case-conversion string\nwhile executing---line 7 of file s.bst\n"},
    {"#1 \"a\" * ", "[]\n", "1 is an integer literal, not a string,\nwhile executing---line 7 of file s.bst\n"},
    {"#1 \"a\" = int.to.str$", "[0]\n",
     "\"a\" is a string literal, 1 is an integer literal\n---they aren't the same literal types\n"
     "while executing---line 7 of file s.bst\n"},
    {"#1 #1 { \"yes\" } if$ \"s\"", "[s]\n",
     "1 is an integer literal, not a function,\nwhile executing---line 7 of file s.bst\n"},
    {"\"{a\" \"l\" change.case$", "[{a]\n",
     "Warning--\"{a\" isn't a brace-balanced string\nwhile executing--line 7 of file s.bst\n"},
    {"\"a}\" width$ int.to.str$", "[1000]\n",
     "Warning--\"a}\" isn't a brace-balanced string\nwhile executing--line 7 of file s.bst\n"},
    {"cite$ \"\"", "[]\n", "You can't mess with entries here\nwhile executing---line 7 of file s.bst\n"},
    {"\"v\" 'title := \"\"", "[]\n",
     "You can't assign to type field, a nonvariable function class\nwhile executing---line 7 of file s.bst\n"},
    {"\"" "0123456789012345678901234567890123456789012345678901234567890123456789"
     "01234567890123456789012345678901234567890123456789\" 's := s text.length$ int.to.str$",
     "[120]\n", ""},
};

class BibtexBuiltIns : public ::testing::TestWithParam<ExpressionCase> {};

TEST_P(BibtexBuiltIns, ResultAndMessagesMatchTheExpectedAndDebianBibtex) {
  ExpressionCase const& c = GetParam();
  Comparison const run = compareWithReference(expressionFiles(c.expression));
  EXPECT_EQ(run.ours.bbl, c.bbl);
  EXPECT_EQ(messages(run.ours.blg), c.message);
  if (run.hasReference) {
    EXPECT_EQ(run.reference.bbl, c.bbl) << "the reference disagrees with the table";
    EXPECT_EQ(filteredTranscript(run.ours.blg), filteredTranscript(run.reference.blg));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BibtexBuiltIns, ::testing::ValuesIn(kBuiltInCases));

// An entry string longer than entry.max$ (500, bibtex's) is cut with a warning; a global string
// keeps 600.
TEST(BibtexBuiltIns, LongStringsAreCutToTheEntryStringSizeWithOneWarning) {
  std::string const long600(600, 'x');
  Files files = {
      {"j.aux", "\\citation{*}\n\\bibstyle{s}\n\\bibdata{d}\n"},
      {"d.bib", "@misc{k, title = {t}}\n"},
      {"s.bst", "ENTRY { title } {} { e }\nSTRINGS { g }\n"
                "FUNCTION {misc} { \"" + long600 + "\" 'e := e text.length$ int.to.str$ write$ newline$\n"
                "  \"" + long600 + "\" 'g := g text.length$ int.to.str$ write$ newline$ }\n\nREAD\nITERATE {call.type$}\n"},
  };
  Comparison const run = compareWithReference(files);
  EXPECT_EQ(run.ours.bbl, "500\n600\n");
  EXPECT_EQ(messages(run.ours.blg), "Warning--you've exceeded 500, the entry-string-size, for entry k\n"
                                    "while executing--line 7 of file s.bst\n*Please notify the bibstyle designer*\n");
  if (run.hasReference) {
    EXPECT_EQ(filteredTranscript(run.ours.blg), filteredTranscript(run.reference.blg));
  }
}

} // namespace
} // namespace hxt::bibtest

namespace hxt::bibtest {
namespace {

// write$ breaks .bbl lines longer than the line length at the last blank before it (or, with
// none there, at the first blank after it) and goes on with two spaces; a run of blanks at the
// break goes with it, and a line without any blank stays whole.
TEST(BibtexBuiltIns, WrittenLinesBreakAtBlanksAroundTheLineLength) {
  struct Case {
    std::string text; // written between the brackets of the expression files
    int32_t lineLength;
    std::string bbl;
  };
  std::string const a1999(1999, 'a');
  std::string const b1000(1000, 'b');
  std::string const c2500(2500, 'c');
  std::vector<Case> const cases = {
      {a1999 + " " + b1000, 2048, "[" + a1999 + "\n  " + b1000 + "]\n"},
      {c2500, 2048, "[" + c2500 + "]\n"},
      {std::string(100, 'd') + "   " + std::string(10, 'e'), 79,
       "[" + std::string(100, 'd') + "\n  " + std::string(10, 'e') + "]\n"},
      {"one two three four", 8, "[one two\n  three\n  four]\n"},
  };
  for (Case const& c : cases) {
    TemporaryFolder folder;
    materialise(expressionFiles("\"" + c.text + "\""), folder.path());
    RunOutput const run = runOurs(folder.path(), "j", {.stats = false, .lineLength = c.lineLength});
    EXPECT_EQ(run.bbl, c.bbl) << c.lineLength;
  }
}

} // namespace
} // namespace hxt::bibtest
