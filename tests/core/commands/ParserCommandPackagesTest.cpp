// Package sensing beyond the document's own \usepackage lines: options passed with
// \PassOptionsToPackage, classes and packages read from a distribution (a small tree of our own
// here, standing for the installed one) a few files deep, the names that say which file loads
// what, and the images a document names or writes before they exist.
//
// Guards: a thesis whose configuration passes backend=bibtex to biblatex was sent to Biber and
// had no bibliography; a review class that loads fontspec left the document in 8-bit mode, where
// fontspec stops it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/commands/DistributionFileReader.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/parser/LatexParser.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ScopeTraits.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

class ParserCommandPackages : public ::testing::Test {
protected:
  void SetUp() override {
    auto const tree = [this](std::string const& name, std::string const& text) {
      test::writeFile(folder.path("tree/" + name), text);
    };
    tree("review.cls", "\\NeedsTeXFormat{LaTeX2e}\\ProvidesClass{review}\n\\LoadClass{article}\n"
                       "\\RequirePackage[no-math]{fontspec}\n");
    tree("deepreview.cls", "\\LoadClassWithOptions{review}\n");
    tree("branchy.cls", "\\LoadClass{article}\n\\ifxetex\\RequirePackage{fontspec}\\fi\n"
                        "\\DeclareOption{tight}{\\RequirePackage{microtype}}\\ProcessOptions\n");
    tree("thesis.cls", "\\LoadClass{report}\n\\PassOptionsToPackage{backend=bibtex}{biblatex}\n"
                       "\\RequirePackage{thesisfonts}\n");
    tree("thesisfonts.sty", "\\RequirePackage{microtype}\n");
    tree("pstposter.cls", "\\LoadClass{article}\\RequirePackage{pstricks}\n");
    tree("codeclass.cls", "\\LoadClass{article}\\AtEndOfClass{\\RequirePackage{minted}}\n");
    // A chain of packages: the fourth file below the document's is the last one read.
    for (int link = 1; link <= 4; ++link) {
      tree("chain" + std::to_string(link) + ".sty", "\\RequirePackage{chain" + std::to_string(link + 1) + "}\n");
    }
    tree("chain5.sty", "\\RequirePackage{fontspec}\n");
    tree("loop-a.sty", "\\RequirePackage{loop-b}\n");
    tree("loop-b.sty", "\\RequirePackage{loop-a}\\RequirePackage{unicode-math}\n");
    reader = std::make_shared<DistributionFileReader>(
        DistributionFileReader::folderLookup({std::filesystem::path(folder.path("tree"))}));
    DistributionFileReader::useAsShared(reader);
  }
  void TearDown() override { DistributionFileReader::useAsShared(nullptr); }

  std::shared_ptr<ScopeTraits> parse(std::string const& text) {
    auto model = std::make_shared<DocumentModelLatex>();
    model->safeInit();
    model->setContents(hxc::String(text));
    auto parser = std::make_shared<LatexParser>();
    parser->safeInit(model, false);
    parser->setTolerant(true);
    (void)parser->parseResult();
    auto results = std::make_shared<ParseResults>();
    results->safeInit();
    parser->actOnParseResults(results);
    return results->scopeTraits();
  }

  static std::vector<std::string> states(std::shared_ptr<ScopeTraits> const& traits) {
    std::vector<std::string> out;
    for (auto const& [trait, state] : traits->states()) {
      out.push_back((state == FuzzyYes ? "+" : state == FuzzyNo ? "-" : "?") + std::to_string(trait));
    }
    return out;
  }

  test::ScratchFolder folder;
  std::shared_ptr<DistributionFileReader> reader;
};

TEST_F(ParserCommandPackages, PassedOptionsAndWhatClassesAndPackagesLoad) {
  struct Case {
    char const* text;
    std::vector<std::string> states;
    std::vector<std::string> needAnotherEngine;
  };
  std::vector<Case> const cases = {
      // Options passed before the load are the load's; after it they come too late.
      {"\\PassOptionsToPackage{backend=bibtex}{biblatex}\\usepackage{biblatex}", {"+7"}, {}},
      {"\\usepackage{biblatex}\\PassOptionsToPackage{backend=bibtex}{biblatex}", {"+6"}, {}},
      {"\\PassOptionsToPackage{backend=bibtex8}{hyperref,biblatex}\\usepackage{biblatex}", {"+8"}, {}},
      {"\\PassOptionsToPackage{kerning}{microtype}\\usepackage{microtype}", {"+13", "+15"}, {"microtype"}},
      // A class from the distribution, and the class it builds on, load fontspec.
      {"\\documentclass{review}", {"+0", "+5"}, {}},
      {"\\documentclass{deepreview}", {"+0", "+5"}, {}},
      // What only an engine's branch or an option loads counts for nothing.
      {"\\documentclass{branchy}", {"+0"}, {}},
      // A class passes biblatex its backend, and loads microtype through a package of its own.
      {"\\documentclass{thesis}\\usepackage{biblatex}", {"+0", "+7", "+15"}, {"microtype (loaded by thesis.cls)"}},
      {"\\documentclass{pstposter}", {"+0", "+12"}, {}},
      {"\\documentclass{codeclass}", {"+0", "+3", "-4"}, {}},
      // Four files deep is read, five is not; a cycle ends.
      {"\\usepackage{chain2}", {"+5"}, {}},
      {"\\usepackage{chain1}", {}, {}},
      {"\\usepackage{loop-a}", {"+5", "+22"}, {"unicode-math (loaded by loop-a.sty)"}},
      // A class the distribution does not hold: the tables alone, named as a reading would.
      {"\\documentclass{moderncv}", {"+0", "+15"}, {"microtype (loaded by moderncv.cls)"}},
      {"\\documentclass{nosuchclass}", {"+0"}, {}},
  };
  for (Case const& c : cases) {
    auto const traits = parse(c.text);
    EXPECT_EQ(states(traits), c.states) << c.text;
    std::vector<std::string> names;
    for (auto const& name : traits->needAnotherEngine()) {
      names.push_back(name.getStdString());
    }
    EXPECT_EQ(names, c.needAnotherEngine) << c.text;
  }
}

// A name that is not a plain file name never reaches the distribution's file map; a path is read
// where TeX reads it (an absolute one here, since the text has no file of its own), but never
// through a hidden file or folder.
TEST_F(ParserCommandPackages, OnlyPlainNamesAreLookedUp) {
  std::vector<std::string> asked;
  test::writeFile(folder.path("outside.cls"), "\\RequirePackage{fontspec}\n");
  test::writeFile(folder.path(".secret/inside.cls"), "\\RequirePackage{pstricks}\n");
  {
    auto const hidden = parse("\\documentclass{" + folder.path(".secret/inside") + "}");
    EXPECT_EQ(states(hidden), (std::vector<std::string>{"+0"})) << "a hidden folder is not read";
  }
  DistributionFileReader::useAsShared(std::make_shared<DistributionFileReader>([&](std::string const& name) {
    asked.push_back(name);
    return DistributionFileReader::folderLookup({std::filesystem::path(folder.path("tree"))})(name);
  }));
  std::string const outside = folder.path("outside");
  auto const traits = parse("\\documentclass{../outside}\\documentclass{" + outside + "}\\usepackage{tree/review}"
                            "\\usepackage{.hidden}\\usepackage{review}");
  EXPECT_EQ(states(traits), (std::vector<std::string>{"+0", "+5"})) << "the absolute path's class loads fontspec";
  for (std::string const& name : asked) {
    EXPECT_TRUE(DistributionFileReader::plainFileName(name)) << name;
  }
  EXPECT_NE(std::find(asked.begin(), asked.end(), "review.sty"), asked.end());
}

TEST_F(ParserCommandPackages, ImagesNamedOrWrittenBeforeTheyExist) {
  struct Case {
    char const* text;
    std::vector<std::string> extensions;
  };
  std::vector<Case> const cases = {
      {"\\includegraphics[width=3cm]{figures/plot.EPS}\\includegraphics{photo}", {"eps"}},
      {"\\begin{filecontents*}[overwrite]{figure.eps}\n%!PS-Adobe-3.0 EPSF-3.0\n\\end{filecontents*}\n"
       "\\documentclass{article}\\begin{document}\\includegraphics{figure}\\end{document}",
       {"eps"}},
      {"\\begin{filecontents}{notes.tex}\nText.\n\\end{filecontents}\\includegraphics{logo.png}", {"png"}},
  };
  for (Case const& c : cases) {
    auto const traits = parse(c.text);
    std::vector<std::string> extensions;
    for (auto const& extension : traits->namedImageExtensions()) {
      extensions.push_back(extension.getStdString());
    }
    EXPECT_EQ(extensions, c.extensions) << c.text;
  }
}

} // namespace
} // namespace zd
