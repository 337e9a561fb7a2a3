// The outline grammar against LaTeX itself: the sections read from a source equal the table of
// contents lines pdflatex writes to the .aux file, and the labels its \newlabel lines. The
// sources come from the installed TeX distribution (LaTeX base samples and a newpax document).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../CoreTestSupport.h"
#include "core/parser/LatexOutlineGrammar.h"

namespace zd {
namespace {

struct PdflatexOutlineForTest {
  std::vector<std::string> sections; // "section:Title"
  std::vector<std::string> labels;
};

PdflatexOutlineForTest outlineFromAuxForTest(std::string const& aux) {
  PdflatexOutlineForTest outline;
  std::regex const contents(R"(^\\@writefile\{toc\}\{\\contentsline \{(\w+)\}\{\\numberline \{[^}]*\}([^}]*)\})");
  std::regex const label(R"(^\\newlabel\{([^}]*)\})");
  std::istringstream lines(aux);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, contents)) {
      outline.sections.push_back(match[1].str() + ":" + match[2].str());
    } else if (std::regex_search(line, match, label)) {
      outline.labels.push_back(match[1].str());
    }
  }
  return outline;
}

TEST(LatexOutlinePdflatex, SectionsAndLabelsEqualWhatLatexRecords) {
  if (std::system("command -v pdflatex > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdflatex is not installed";
  }
  std::string const sources[] = {
      "/usr/share/texlive/texmf-dist/tex/latex/base/sample2e.tex",
      "/usr/share/texlive/texmf-dist/tex/latex/base/small2e.tex",
      "/usr/share/doc/texlive-doc/latex/newpax/doc-input1.tex",
  };
  for (auto const& source : sources) {
    if (!std::filesystem::exists(source)) {
      ADD_FAILURE() << "missing from the TeX distribution: " << source;
      continue;
    }
    test::ScratchFolder folder;
    std::string const name = std::filesystem::path(source).filename().string();
    std::string const text = test::readFile(source);
    test::writeFile(folder.path(name), text);
    std::string const command = "cd '" + folder.root() +
                                "' && timeout 60 pdflatex -interaction=nonstopmode -halt-on-error '" + name +
                                "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << source;
    auto const expected =
        outlineFromAuxForTest(test::readFile(folder.path(std::filesystem::path(name).stem().string() + ".aux")));
    EXPECT_FALSE(expected.sections.empty()) << source;

    LatexOutlineGrammar grammar;
    grammar.init(hxc::String(text.data(), text.size()), false, true);
    EXPECT_TRUE(grammar.parse()) << source;
    PdflatexOutlineForTest parsed;
    for (auto const& item : grammar.items()) {
      if (item.kind == LatexOutlineItem::Section) {
        parsed.sections.push_back(item.name.getStdString() + ":" + item.title.getStdString());
      } else {
        parsed.labels.push_back(item.name.getStdString());
      }
    }
    EXPECT_EQ(parsed.sections, expected.sections) << source;
    EXPECT_EQ(parsed.labels, expected.labels) << source;
  }
}

} // namespace
} // namespace zd
