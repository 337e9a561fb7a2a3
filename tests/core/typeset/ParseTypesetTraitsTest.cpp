// Sensing from real documents: the LaTeX parser's traits, through the adaptor, choose the
// engine, the bibliography and index programs, the runs and the shell-escape question.
#include <gtest/gtest.h>

#include "core/documents/DocumentModelKinds.h"
#include "core/parser/LatexParser.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ScopeTraits.h"
#include "core/typeset/ParseTypesetTraits.h"
#include "core/typeset/TypesetRuns.h"
#include "core/typeset/TypesetSettings.h"
#include "tests/core/CoreTestSupport.h"

namespace zd::test {
namespace {

// Parses a LaTeX source string into a fresh ParseResults, which the table test below turns into
// typeset traits and feeds to a TypesetConfigAutosensor, so its expectations rest on what the
// parser finds in the text. The value of parseResult() is dropped because the call only serves to
// run the parse; the findings are collected afterwards through actOnParseResults. The second test
// bypasses the parser and builds ScopeTraits by hand, to pin down how index runs merge and take a
// stylesheet.
std::shared_ptr<ParseResults> parseTraitsResultsOf(std::string const& text) {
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
  return results;
}

// One row of the table: a source and the configuration it must lead to. The engines are expected
// even where no run uses them, so a plain article still names BibTeX and makeindex with zero
// bibliography runs and no index labels.
struct ParseSensingCase {
  char const* name;
  char const* source;
  TypesetEngine engine;
  BibliographyEngine bibliography;
  IndexingEngine indexing;
  // A count only, since the engine is checked separately: both biblatex rows expect 1 run, one
  // with Biber and the other, through backend=bibtex, with BibTeX.
  size_t bibliographyRuns;
  // Compared as a whole vector, so the order and number of the labels matter as well as their
  // text.
  std::vector<std::string> indexLabels;
  bool asksForShellEscape;
};

TEST(ParseTypesetTraits, RealDocumentsSenseTheirEnginesProgramsAndRuns) {
  ParseSensingCase const cases[] = {
      {"plain article", "\\documentclass{article}\\begin{document}Hi\\end{document}", TypesetEnginePdf,
       BibliographyEngineBibtex, IndexingEngineMakeindex, 0, {}, false},
      {"fontspec", "\\documentclass{article}\\usepackage{fontspec}\\begin{document}Grüße\\end{document}",
       TypesetEngineXe, BibliographyEngineBibtex, IndexingEngineMakeindex, 0, {}, false},
      {"luacode", "\\documentclass{article}\\usepackage{luacode}\\begin{document}\\begin{luacode}\ntex.print(1)\n"
                  "\\end{luacode}\\end{document}",
       TypesetEngineLua, BibliographyEngineBibtex, IndexingEngineMakeindex, 0, {}, false},
      {"pstricks", "\\documentclass{article}\\usepackage{pstricks}\\begin{document}\\begin{pspicture}(1,1)"
                   "\\end{pspicture}\\end{document}",
       TypesetEngineDviPsPdf, BibliographyEngineBibtex, IndexingEngineMakeindex, 0, {}, false},
      {"biblatex", "\\documentclass{article}\\usepackage{biblatex}\\addbibresource{r.bib}\\begin{document}"
                   "\\printbibliography\\end{document}",
       TypesetEnginePdf, BibliographyEngineBiber, IndexingEngineMakeindex, 1, {}, false},
      {"biblatex on bibtex", "\\documentclass{article}\\usepackage[backend=bibtex]{biblatex}\\begin{document}"
                             "\\printbibliography\\end{document}",
       TypesetEnginePdf, BibliographyEngineBibtex, IndexingEngineMakeindex, 1, {}, false},
      {"makeidx and a bibliography", "\\documentclass{article}\\usepackage{makeidx}\\makeindex\\begin{document}"
                                     "x\\index{x}\\bibliography{refs}\\printindex\\end{document}",
       TypesetEnginePdf, BibliographyEngineBibtex, IndexingEngineMakeindex, 1, {"index"}, false},
      {"glossaries", "\\documentclass{article}\\usepackage{glossaries}\\makeglossaries\\begin{document}"
                     "\\printglossaries\\end{document}",
       TypesetEnginePdf, BibliographyEngineBibtex, IndexingEngineMakeindex, 0, {"glossaries"}, false},
      {"minted", "\\documentclass{article}\\usepackage{minted}\\begin{document}x\\end{document}", TypesetEnginePdf,
       BibliographyEngineBibtex, IndexingEngineMakeindex, 0, {}, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // Settings and sensor are built anew for each row, so nothing sensed from one document carries
    // over to the next.
    auto settings = std::make_shared<TypesetSettings>();
    settings->safeInit();
    TypesetConfigAutosensor sensor;
    sensor.safeInit();
    sensor.setSettings(settings);
    sensor.setTexliveAvailableLocally(true);
    bool asked = false;
    // Installed before the traits are handed over, so a question raised while they are taken in or
    // while the configuration is made is recorded too.
    sensor.setShellEscapeQueryBlock([&](TypesetConfigAutosensor::ConsentQuestion question) {
      // Latches: once shell escape was asked about, a later question of another kind cannot reset
      // it, and other kinds alone leave it false.
      asked = asked || question == TypesetConfigAutosensor::ConsentQuestion::ShellEscape;
    });
    sensor.setTraits(ParseTypesetTraits::fromParseResults(parseTraitsResultsOf(c.source)));
    auto p = sensor.config()->params();
    EXPECT_EQ(p->format(), TypesetFormatLatex);
    EXPECT_EQ(p->typesetEngine(), c.engine);
    EXPECT_EQ(p->bibliographyEngine(), c.bibliography);
    EXPECT_EQ(p->indexingEngine(), c.indexing);
    EXPECT_EQ(p->bibliographyRuns().size(), c.bibliographyRuns);
    std::vector<std::string> labels;
    for (auto const& run : p->indexerRuns()) {
      labels.push_back(run->label().getStdString());
    }
    EXPECT_EQ(labels, c.indexLabels);
    EXPECT_EQ(asked, c.asksForShellEscape) << "a trait alone never turns shell escape on";
  }
}

// An index style file the document names becomes every index run's stylesheet; runs merged from
// an included file are not doubled; no traits read as undetermined.
TEST(ParseTypesetTraits, StyleFilesAndMergedRuns) {
  auto traits = std::make_shared<ScopeTraits>();
  traits->safeInit();
  traits->addIndexerRun(IndexerRun::makeindexBasedIndexForSubindex(""));
  auto included = std::make_shared<ScopeTraits>();
  included->safeInit();
  // Equal to the run the outer traits already hold: three runs are added in all, but after the
  // merge two remain, the index and the glossaries.
  included->addIndexerRun(IndexerRun::makeindexBasedIndexForSubindex(""));
  included->addIndexerRun(IndexerRun::glossaries());
  // Set on the included traits only, so finding it on every adapted run also shows that the merge
  // carries the style file over.
  included->setIndexerStyleFile("mystyle.ist");
  traits->mergeInTraits(included);
  ParseTypesetTraits adapted(traits);
  auto runs = adapted.styleFileAdjustedIndexerRuns();
  // Fatal on a mismatch, because runs[0] and the second of the traits' runs are indexed below.
  ASSERT_EQ(runs.size(), 2u);
  for (auto const& run : runs) {
    EXPECT_EQ(run->stylesheet(), hxc::String("mystyle.ist"));
  }
  EXPECT_EQ(runs[0]->label(), hxc::String("index"));
  // The adapter must hand out adjusted copies: the glossaries run held by the traits still has its
  // local stylesheet marker after the adapted one was given mystyle.ist.
  EXPECT_EQ(traits->indexerRuns()[1]->stylesheet(), IndexerRun::LocalStylesheetIdentifier()) << "the runs stay";
  ParseTypesetTraits none(nullptr);
  // With null traits the answer is undecided rather than a definite no, and the run list is empty.
  EXPECT_EQ(none.traitState(kTraitLatex), FuzzyUndecided);
  EXPECT_TRUE(none.bibliographyRuns().empty());
}

} // namespace
} // namespace zd::test
