// Outline titles as the page shows them: each title of a table is typeset by pdflatex as a
// heading of its own, and pdftotext's text of it equals (letters compared without case and
// spaces, as logos raise and shrink letters) what latexTitleAsTypeset makes of the source. A
// few results are pinned exactly (the BibTeX logo, which LaTeX itself does not define and whose
// kerned letters pdftotext reads out of order, among them), and what cannot be told without
// typesetting stays as written.
// Guards the outline showing a title's commands as written ("New \BibTeX\ features").
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "../CoreTestSupport.h"
#include "core/parser/LatexTitleText.h"

namespace zd {
namespace {

std::string titleTextLettersOnly(std::string const& utf8) {
  hxc::String const text(utf8);
  hxc::String letters;
  for (uint64_t i = 0; i < text.length(); ++i) {
    char32_t const c = text.at(i);
    if (c != U' ' && c != U'\n' && c != U'\f' && c != U'\t') {
      letters.appendCharacter(hxc::String::toLowerChar(c));
    }
  }
  return letters.getStdString();
}

std::vector<std::string> const& titleTextTable() {
  static std::vector<std::string> const titles{
      "The \\LaTeX{} way",
      "Caf\\'e au lait",
      "Stra\\ss e und \\\"Ubung",
      "\\L\\'od\\'z and Na\\\"\\i ve r\\^ole",
      "\\emph{Emphasised} and \\textbf{bold} words",
      "A \\textit{nested \\emph{emphasis}} here",
      "Pages 10--20 --- a range",
      "``Quoted'' and `single' text",
      "Fish \\& Chips at 50\\%",
      "Theorem~1\\label{sec:theorem}",
      "Hello\\index{hello} world",
      "\\MakeUppercase{shout} loudly",
      "Colours \\textcolor{red}{in red}",
  };
  return titles;
}

TEST(LatexTitleText, TitlesReadAsPdflatexTypesetsThem) {
  if (std::system("command -v pdflatex > /dev/null && command -v pdftotext > /dev/null") != 0) {
    GTEST_SKIP() << "pdflatex or pdftotext is not installed";
  }
  test::ScratchFolder folder;
  std::string document = "\\documentclass{article}\n\\usepackage[T1]{fontenc}\n\\usepackage{lmodern}\n"
                         "\\usepackage{xcolor}\n\\usepackage{makeidx}\n\\pagestyle{empty}\n\\begin{document}\n";
  for (auto const& title : titleTextTable()) {
    document += "\\section*{" + title + "}\n\\clearpage\n";
  }
  document += "\\end{document}\n";
  test::writeFile(folder.path("titles.tex"), document);
  std::string const command = "cd '" + folder.root() +
                              "' && timeout 60 pdflatex -interaction=nonstopmode titles.tex > /dev/null 2>&1 && "
                              "pdftotext -enc UTF-8 titles.pdf titles.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<std::string> pages;
  std::stringstream text(test::readFile(folder.path("titles.txt")));
  std::string page;
  while (std::getline(text, page, '\f')) {
    pages.push_back(page);
  }
  ASSERT_GE(pages.size(), titleTextTable().size());
  for (size_t i = 0; i < titleTextTable().size(); ++i) {
    std::string const& source = titleTextTable()[i];
    std::string const shown = latexTitleAsTypeset(hxc::String(source)).getStdString();
    EXPECT_EQ(titleTextLettersOnly(shown), titleTextLettersOnly(pages[i])) << source << " -> " << shown;
  }
}

TEST(LatexTitleText, PinnedResultsAndWhatStaysAsWritten) {
  struct Case {
    char const* source;
    char const* shown;
  };
  Case const cases[] = {
      {"New \\BibTeX\\ features", "New BibTeX features"},
      {"Caf\\'{e} \\& Bar", "Caf\u00E9 & Bar"},
      {"Pages 10--20", "Pages 10\u201320"},
      {"Plain title", "Plain title"},
      {"\\protect\\emph{Only}   spaced\n out", "Only spaced out"},
      // Maths and unknown commands cannot be told without typesetting them.
      {"Energy $E=mc^2$ here", "Energy $E=mc^2$ here"},
      {"The \\mymacro{arg} case", "The \\mymacro{arg} case"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(latexTitleAsTypeset(hxc::String(c.source)).getStdString(), std::string(c.shown)) << c.source;
  }
}

// A title nested far deeper than any document's (only a hostile file does it) is rendered to a
// bounded depth and kept as written below it, not read by a recursion as deep as the title.
TEST(LatexTitleText, DeeplyNestedTitleIsKeptAsWrittenBelowABoundedDepth) {
  std::string nested;
  std::string closing;
  for (int level = 0; level < 100000; ++level) {
    nested += "\\emph{";
    closing += "}";
  }
  std::string const shown = latexTitleAsTypeset(hxc::String(nested + "deep" + closing)).getStdString();
  EXPECT_EQ(shown.rfind("\\emph{", 0), 0u) << shown.substr(0, 80);
  EXPECT_NE(shown.find("deep"), std::string::npos);
  EXPECT_LT(shown.size(), nested.size() + closing.size());
}

} // namespace
} // namespace zd
