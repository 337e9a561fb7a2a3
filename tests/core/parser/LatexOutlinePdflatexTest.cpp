// The LaTeX parser against LaTeX itself: the sections read from a source equal the table of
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
#include "core/documents/DocumentModelKinds.h"
#include "core/parser/LatexParser.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserStructureLevel.h"

namespace zd {
namespace {

// Runs pdflatex on sample documents and checks that the LaTeX parser finds the same numbered
// sections and labels in the same order. For each source, the helper turns the .aux file into two
// lists of strings, and the markers from the parse results are turned into lists of the same
// shape. Sections and labels are compared separately, so how they interleave is not checked.
struct PdflatexOutlineForTest {
  std::vector<std::string> sections; // "section:Title"
  std::vector<std::string> labels;
};

PdflatexOutlineForTest outlineFromAuxForTest(std::string const& aux) {
  PdflatexOutlineForTest outline;
  // Matches only entries with a \numberline, so unnumbered headings are left out. A line starting
  // \@writefile{toc}{\contentsline {section}{\numberline {1}Intro} gives "section:Intro".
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

// The full parser over the same sources: its outline markers and label markers, collected from
// the parse results, equal what pdflatex records.
TEST(LatexOutlinePdflatex, ParseResultsEqualWhatLatexRecords) {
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
      // With pdflatex present, an absent sample is a failure and not a skip, but the remaining
      // sources are still tried.
      ADD_FAILURE() << "missing from the TeX distribution: " << source;
      continue;
    }
    // A new folder for each source keeps one document's .aux from being read as another's.
    test::ScratchFolder folder;
    std::string const name = std::filesystem::path(source).filename().string();
    std::string const text = test::readFile(source);
    test::writeFile(folder.path(name), text);
    // The cd makes pdflatex write its .aux into the scratch folder. Nonstop mode, halting on
    // errors and the 60 second limit turn a bad run into a non-zero status instead of a wait for
    // input.
    std::string const command = "cd '" + folder.root() +
                                "' && timeout 60 pdflatex -interaction=nonstopmode -halt-on-error '" + name +
                                "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << source;
    auto const expected =
        outlineFromAuxForTest(test::readFile(folder.path(std::filesystem::path(name).stem().string() + ".aux")));

    auto model = std::make_shared<DocumentModelLatex>();
    model->safeInit();
    model->setContents(hxc::String(text.data(), text.size()));
    auto parser = std::make_shared<LatexParser>();
    parser->safeInit(model, false);
    // Must follow safeInit, which sets the parser back to not tolerant.
    parser->setTolerant(true);
    EXPECT_TRUE(parser->completeParse()) << source;
    auto results = std::make_shared<ParseResults>();
    results->safeInit();
    parser->actOnParseResults(results);
    PdflatexOutlineForTest parsed;
    for (auto const& marker : results->markers()) {
      if (auto structure = std::dynamic_pointer_cast<ScopeStructureMarker>(marker)) {
        hxc::String const latex = ParserStructureLevelToLatexCommand(structure->structureLevel());
        // Drops the leading backslash, so "\section" becomes "section", the word the .aux entry
        // uses.
        parsed.sections.push_back(latex.substring(1, latex.length() - 1).getStdString() + ":" +
                                  structure->sourceTitle().getStdString());
      } else if (auto item = std::dynamic_pointer_cast<ItemMarker>(marker);
                 item && item->type() == EZDItemMarkerTypeLabel) {
        parsed.labels.push_back(item->storedTitle().getStdString());
      }
    }
    EXPECT_EQ(parsed.sections, expected.sections) << source;
    EXPECT_EQ(parsed.labels, expected.labels) << source;
    // The .aux gives no word count to compare with, so only a lower bound is checked.
    EXPECT_GT(results->wordCount(), 50) << source;
  }
}

} // namespace
} // namespace zd
