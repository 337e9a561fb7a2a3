// The LaTeX block grammar: sections nested as LaTeX nests them, labels, word counts, and the
// guards that keep malformed nesting cheap.
#include <gtest/gtest.h>

#include <string>

#include "core/parser/LatexOutlineGrammar.h"
#include "core/parser/ScopeTraits.h"

namespace zd {
namespace {

// "S<level>:<title>" for sections and "L:<label>" for labels, space separated.
std::string outlineOfForGrammarTest(LatexOutlineGrammar const& grammar) {
  std::string out;
  for (auto const& item : grammar.items()) {
    out += out.empty() ? "" : " ";
    if (item.kind == LatexOutlineItem::Section) {
      out += "S" + std::to_string(item.level) + (item.starred ? "*" : "") + ":" + item.title.getStdString();
    } else {
      out += "L:" + item.name.getStdString();
    }
  }
  return out;
}

struct OutlineCase {
  char const* text;
  char const* outline;
  bool complete;
};

TEST(LatexOutlineGrammar, ReadsSectionsAndLabels) {
  OutlineCase const cases[] = {
      {"\\section{One}\\label{s:one} text \\subsection*[short]{Two {\\em x}}\\paragraph{P}", 
       "S4:One L:s:one S3*:Two {\\em x} S1:P", true},
      {"\\begin{figure}\\caption{c}\\label{f}\\end{figure}\\chapter{C}", "L:f S5:C", true},
      {"\\begin{document}\\section{A}\\label{a}\\end{document}", "S4:A L:a", true},
      // A section inside an environment ends with it; the next section still belongs to the root.
      {"\\begin{x}\\section{In}\\end{x}\\section{Out}", "S4:In S4:Out", true},
      {"% \\section{commented}\n\\section{Real}", "S4:Real", true},
      {"\\begin{verbatim}\\section{no} { \\end{verbatim}\\label{after}", "L:after", true},
      // Unbalanced material is read by the weaker alternatives; what is well formed still counts.
      {"\\begin{x}\\section{Open}\\label{l} }", "S4:Open L:l", true},
      {"\\section{Broken \\label{lost}", "L:lost", true},
      {"$a\\label{m}$ \\label{after}", "L:after", true},
      {"", "", true},
  };
  for (auto const& c : cases) {
    LatexOutlineGrammar grammar;
    grammar.init(hxc::String(c.text), false, true);
    EXPECT_EQ(grammar.parse(), c.complete) << c.text;
    EXPECT_EQ(outlineOfForGrammarTest(grammar), c.outline) << c.text;
  }
}

TEST(LatexOutlineGrammar, CountsWordsOfRunningTextOnly) {
  LatexOutlineGrammar grammar;
  grammar.init(hxc::String("One two's 42 \\section{Not counted} three $x y$ \\begin{x}four{five}\\end{x}"), false, true);
  grammar.parse();
  EXPECT_EQ(grammar.wordCount(), 6u); // One two s three four five
}

TEST(LatexOutlineGrammar, UnclosedEnvironmentsStayCheap) {
  std::string text;
  for (int i = 0; i < 30; ++i) {
    text += "\\begin{x} word {group} \\label{l" + std::to_string(i) + "}\n";
  }
  text += "\\section{End}";
  LatexOutlineGrammar grammar;
  grammar.init(hxc::String(text), false, true);
  EXPECT_TRUE(grammar.parse());
  EXPECT_EQ(grammar.items().size(), 31u);
  EXPECT_EQ(grammar.items().back().title, hxc::String("End"));
  // Without the memo every environment re-reads all those after it: exponential in the count.
  EXPECT_LT(grammar.ruleCalls(), 100000u);
}

TEST(LatexOutlineGrammar, DeepNestingIsCappedNotOverflowed) {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    text += "\\begin{x}{";
  }
  text += "\\label{deep}";
  for (int i = 0; i < 1000; ++i) {
    text += "}\\end{x}";
  }
  text += "\\section{After}";
  LatexOutlineGrammar grammar;
  grammar.init(hxc::String(text), false, true);
  EXPECT_TRUE(grammar.parse());
  ASSERT_EQ(grammar.items().size(), 2u);
  EXPECT_EQ(grammar.items()[0].name, hxc::String("deep"));
  EXPECT_EQ(grammar.items()[1].title, hxc::String("After"));
}

TEST(LatexOutlineGrammar, StrictRootStopsAtAStrayBrace) {
  LatexOutlineGrammar grammar;
  grammar.init(hxc::String("a } \\section{S}"), false, false);
  EXPECT_FALSE(grammar.parse());
  EXPECT_EQ(outlineOfForGrammarTest(grammar), "");
}

} // namespace
} // namespace zd
