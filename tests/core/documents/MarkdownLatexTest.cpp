// The LaTeX translation of Markdown: the edge cases byte for byte, agreement with pandoc
// (-f markdown_strict -t latex) on the constructs both write alike, and every fixture typeset
// by pdflatex, xelatex and lualatex.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "core/documents/MarkdownLatex.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// Tests the translation at three depths. Small inputs are compared exactly, on the text between
// preamble and end; a shared subset is compared with pandoc after both sides are normalised; and
// larger fixtures are run through real TeX engines, once for each pair of engine and fixture. The
// last two call outside programs through the shell and skip themselves when a program is absent,
// so the exact cases are the ones that count on every machine.
std::string latexForMarkdown(std::string const& markdown) { return mkd2latex(hxc::String(markdown)).getStdString(); }

// The document's body: between the preamble and "\n\end{document}\n".
std::string latexBodyForMarkdown(std::string const& markdown) {
  std::string const all = latexForMarkdown(markdown);
  std::string const begin = "\\begin{document}\n";
  std::string const end = "\n\\end{document}\n";
  size_t const from = all.find(begin);
  // The size test comes before the subtraction: sizes are unsigned, so all.size() - end.size()
  // would wrap on a short text. Malformed output is returned with a marker instead of failing
  // here, so the caller's comparison prints the whole text.
  if (from == std::string::npos || all.size() < from + begin.size() + end.size() ||
      all.compare(all.size() - end.size(), end.size(), end) != 0) {
    return "(malformed: " + all + ")";
  }
  return all.substr(from + begin.size(), all.size() - end.size() - from - begin.size());
}

// The shell's "command -v" exits with 0 when it finds the tool. The name goes into the command
// unquoted, so pass plain program names.
bool markdownTestHasTool(char const* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(MarkdownLatexTest, EmptyTextIsThePreambleAndTheEnd) {
  std::string const latex = latexForMarkdown("");
  // rfind with start position 0 can match nowhere but at the beginning, which makes this a
  // starts-with test.
  EXPECT_EQ(latex.rfind("\\documentclass[12pt]{book}\n\\usepackage{graphicx}\n", 0), 0u);
  // Here latexBodyForMarkdown would return an empty string: the first line feed belongs to the
  // begin marker and the second to the end marker. Non-empty inputs add a line feed of their own
  // before the first block.
  std::string const tail = "\\pagestyle{plain}\n\\begin{document}\n\n\\end{document}\n";
  ASSERT_GE(latex.size(), tail.size());
  EXPECT_EQ(latex.substr(latex.size() - tail.size()), tail);
}

TEST(MarkdownLatexTest, EdgeTable) {
  struct Case {
    char const* markdown;
    char const* body;
  };
  for (Case const& c : {
           // The literals are escaped for C++ first: four backslashes here are two in the
           // Markdown, an escape for one, hence a single \textbackslash{}. A link treats the same
           // character in two ways: in the address "_" becomes \%5F, in the visible text \_. Image
           // names with a brace or a pipe, and web addresses, are not included as graphics but
           // come out as their escaped source. An entity without a translation is set as typed, in
           // \texttt. The rule is the one case without a closing line feed.
           Case{"# Intro", "\\chapter*{Intro}\n"},
           Case{"###### Deep", "\\subparagraph*{Deep}\n"},
           Case{"**bold** and *it*", "\\textbf{bold} and \\emph{it}\n"},
           Case{"***x***", "\\textbf{\\emph{x}}\n"},
           Case{"50% a_b ~ #1 $2 & {x} \\\\ ^ < > |",
                "50\\% a\\_b \\textasciitilde{} \\#1 \\$2 \\& \\{x\\} \\textbackslash{} \\textasciicircum{} $<$ $>$ "
                "$\\vert$\n"},
           Case{"1. a\n2. b", "\\begin{enumerate}\n\\item a\n\\item b\n\\end{enumerate}\n"},
           Case{"- a\n- b", "\\begin{itemize}\n\\item a\n\\item b\n\\end{itemize}\n"},
           Case{"<a@b.org>", "\\href{mailto:a@b.org}{a@b.org}\n"},
           Case{"<mailto:a@b.org>", "\\href{mailto:a@b.org}{a@b.org}\n"},
           Case{"<http://x.org/a_b#c?d=1&e=50%>", "\\href{http://x.org/a\\%5Fb\\#c?d=1\\&e=50\\%}{http://x.org/a\\_b\\#c?d=1\\&e=50\\%}\n"},
           Case{"[text](http://x.org/a b{c})", "\\href{http://x.org/a\\%20b\\%7Bc\\%7D}{text}\n"},
           Case{"a | b\n--|--\n1 | 2", "a $\\vert$ b\n--$\\vert$--\n1 $\\vert$ 2\n"},
           Case{"&foo; &eacute; &iuml; &iquest; &amp;", "\\texttt{\\&foo;} \\'e \\\"\\i{} \\textquestiondown{} \\&\n"},
           Case{"&#169;", "\\texttt{\\&\\#169;}\n"},
           Case{"end  \nnext", "end \\\\next\n"},
           Case{"`a_b`", "\\texttt{a\\_b}\n"},
           Case{"x <span> y", "x \\texttt{$<$span$>$} y\n"},
           Case{"![pic](images/a.png)", "\\includegraphics{images/a.png}\n"},
           Case{"![pic](a}b.png) ![x](|cmd) ![y](http://x.org/i.png)",
                "![pic](a\\}b.png) ![x]($\\vert$cmd) ![y](http://x.org/i.png)\n"},
           Case{"> quoted", "\\begin{quote}\nquoted\n\\end{quote}\n"},
           Case{"    code {x}", "\\begin{verbatim}\ncode {x}\n\\end{verbatim}\n"},
           Case{"***", "\\hrule"},
       }) {
    // The first block follows the preamble, so it opens with a line feed.
    EXPECT_EQ(latexBodyForMarkdown(c.markdown), std::string("\n") + c.body) << "markdown: " << c.markdown;
  }
}

// The escapes are UTF-8: two bytes for é and four for an emoji, expected back unchanged. A C++ hex
// escape takes in all hex digits that follow it, so a letter from a to f straight after one would
// become part of it.
TEST(MarkdownLatexTest, MultibyteTextPassesThrough) {
  EXPECT_EQ(latexBodyForMarkdown("caf\xC3\xA9 \xF0\x9F\x98\x80"), "\ncaf\xC3\xA9 \xF0\x9F\x98\x80\n");
}

// Both translations reduced to their words and commands: no line layout, pandoc's list spacing
// and numbered headings made like ours.
std::string normaliseLatexForComparison(std::string latex) {
  // Goes first, so that the blank space it leaves behind is folded by the whitespace step.
  latex = std::regex_replace(latex, std::regex("\\\\tightlist"), "");
  // Drops the star: our \chapter*{Intro} and a numbered \chapter{Intro} both become
  // \chapter{Intro}. In the replacement, $1 is the command name and the backslash stands for
  // itself.
  latex = std::regex_replace(latex, std::regex("\\\\(chapter|section|subsection)\\*?\\{"), "\\$1{");
  latex = std::regex_replace(latex, std::regex("\\s+"), " ");
  latex = std::regex_replace(latex, std::regex(" ?\\\\\\\\ ?"), "\\\\");
  // After folding, at most one space is left at either end, so matching a single one is enough.
  // Our body needs this because it opens with a line feed.
  latex = std::regex_replace(latex, std::regex("^ | $"), "");
  return latex;
}

TEST(MarkdownLatexTest, AgreesWithPandocOnTheSharedSubset) {
  if (!markdownTestHasTool("pandoc")) {
    GTEST_SKIP() << "pandoc is not installed";
  }
  test::ScratchFolder folder;
  for (char const* markdown : {
           "# Intro\n\nSome *it* and **bold** text with `code`.\n",
           "Specials: 50% a_b #1 & $5 {x} ~ \\\\ back.\n",
           "- one\n- two\n",
           "1. a\n2. b\n",
           "> quoted text\n\n    verbatim {x}\n",
           "A [link](http://x.org/a) here  \nbreak.\n\n## Sub\n\n### Subsub\n",
           "Nested *emphasis with **strong** inside* and __under__.\n",
       }) {
    // Both files are reused for each snippet, so a run that failed to write would leave the
    // previous output to be compared.
    std::string const input = folder.path("in.md");
    test::writeFile(input, markdown);
    std::string const output = folder.path("out.tex");
    // The division option makes pandoc write "#" as \chapter, as we do. Without its standalone
    // option pandoc writes no preamble, which is why our side is cut down to the body. The paths
    // stand in single quotes, so they must not contain one.
    std::string const command = "pandoc -f markdown_strict -t latex --top-level-division=chapter -o '" + output +
                                "' '" + input + "'";
    // Stops the test here, since comparing a stale or absent output file would only hide the real
    // failure.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(normaliseLatexForComparison(latexBodyForMarkdown(markdown)),
              normaliseLatexForComparison(test::readFile(output)))
        << "markdown: " << markdown;
  }
}

// One fixture per construct family; each must typeset without an error.
std::vector<std::string> markdownTypesetFixtures() {
  return {
      "# Intro\n\nSome *it*, **bold**, ***both*** and `code_x`.\n\n## Sub\n\n### Subsub\n\n#### Four\n\n##### Five\n\n"
      "###### Six\n",
      "Specials 50% a_b ~ #1 $2 & {x} \\\\ ^ < > | and caf\xC3\xA9 na\xC3\xAFve.\n\n"
      "Entities &eacute; &Auml; &iuml; &szlig; &copy; &iquest; &iexcl; &foo; &#169; &nbsp; &amp;\n",
      "- one\n- two\n  continued\n\n1. a\n2. b\n\n> quoted\n> text\n\n    verbatim {x} % #\n\n***\n",
      "Links: <http://x.org/a_b#c?d=1&e=50%>, <a@b.org>, <mailto:c@d.org>, [text](http://x.org/a b{c}~^) "
      "and a break  \nhere, <span> tag.\n\n<div>\nraw {html} % #\n</div>\n\n![pic](a}b.png)\n",
  };
}

// One engine with one fixture, such as lualatex, luahbtex and 2. The fixture is an index into
// markdownTypesetFixtures(), so its text is not copied into the parameter.
struct MarkdownTypesetCase {
  char const* engine;
  char const* formatEngine; // the engine's own name for its format folder
  size_t fixture;
};

class MarkdownLatexTypesetTest : public ::testing::TestWithParam<MarkdownTypesetCase> {};

// Each fixture alone, so that one run stays short and a failure names its construct family.
TEST_P(MarkdownLatexTypesetTest, FixtureTypesets) {
  MarkdownTypesetCase const c = GetParam();
  // An engine can be installed without its prebuilt format, and would then fail on any input, so
  // both are looked for. For lualatex this asks for lualatex.fmt in the folder of luahbtex.
  std::string const format = std::string("kpsewhich -engine=") + c.formatEngine + " " + c.engine + ".fmt >/dev/null 2>&1";
  if (!markdownTestHasTool(c.engine) || std::system(format.c_str()) != 0) {
    GTEST_SKIP() << c.engine << " or its format is not installed";
  }
  test::ScratchFolder folder;
  std::string const markdown = markdownTypesetFixtures().at(c.fixture);
  test::writeFile(folder.path("fixture.tex"), mkd2latex(hxc::String(markdown)).getStdString());
  // Changing the folder first keeps the log and the PDF in the scratch folder. Nonstop mode keeps
  // the engine from waiting for input, halt-on-error turns the first error into a failing exit
  // code, and the timeout ends a run that hangs, which fails the check too.
  std::string const command = "cd '" + folder.root() + "' && timeout 120 " + c.engine +
                              " -interaction=nonstopmode -halt-on-error fixture.tex >/dev/null 2>&1";
  // The streamed text is evaluated on failure alone, so the log is not read after a good run.
  EXPECT_EQ(std::system(command.c_str()), 0) << c.engine << " failed on:\n"
                                             << markdown << "\nlog:\n"
                                             << test::readFile(folder.path("fixture.log"));
  // Checked as well as the exit code, because TeX can end normally without a page and then writes
  // no PDF.
  EXPECT_TRUE(std::filesystem::exists(folder.path("fixture.pdf")));
}

std::vector<MarkdownTypesetCase> markdownTypesetCases() {
  std::vector<MarkdownTypesetCase> cases;
  // The first pair spells out its type, and the element type of the whole list is deduced from it.
  for (auto const& [engine, formatEngine] : {std::pair<char const*, char const*>{"pdflatex", "pdftex"},
                                             {"xelatex", "xetex"},
                                             {"lualatex", "luahbtex"}}) {
    // The bound comes from the fixture list itself: three engines and four fixtures give 12 cases,
    // and a fixture added there is run without a change here.
    for (size_t fixture = 0; fixture < markdownTypesetFixtures().size(); ++fixture) {
      cases.push_back({engine, formatEngine, fixture});
    }
  }
  return cases;
}

// Builds names such as pdflatexFixture0. GoogleTest wants each name to be unique and made of
// letters, digits and underscores, so an engine name with a hyphen would not do.
INSTANTIATE_TEST_SUITE_P(Engines, MarkdownLatexTypesetTest, ::testing::ValuesIn(markdownTypesetCases()),
                         [](::testing::TestParamInfo<MarkdownTypesetCase> const& info) {
                           return std::string(info.param.engine) + "Fixture" + std::to_string(info.param.fixture);
                         });

} // namespace
} // namespace zd
