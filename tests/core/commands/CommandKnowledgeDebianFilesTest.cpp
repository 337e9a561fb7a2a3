// The command knowledge on real documents from Debian's TeX Live documentation (fixtures in
// tests/data/knowledge, provenance in its README): outline markers, included files, typesetting
// traits and the bibliography and index runs each document asks for.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/documents/DocumentModelKinds.h"
#include "core/parser/BibtexParser.h"
#include "core/parser/LatexParser.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScopes.h"
#include "core/parser/ScopeTraits.h"
#include "core/typeset/TypesetRuns.h"
#include "tests/common/TestSupport.h"

namespace zd {
namespace {

std::string knowledgeFixture(char const* name) {
  // Binary mode keeps the fixture's line ends as stored. A file that cannot be opened yields an
  // empty string, which then shows up as failed expectations in the test that asked for it.
  std::ifstream in(hxc::test::testDataFolder() / "knowledge" / name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a test needs once the parse is over. The parser is a local of knowledgeParse and is not
// handed out.
struct KnowledgeParse {
  std::shared_ptr<DocumentModel> model;
  std::shared_ptr<ParseResults> results;
  std::vector<std::string> includes; // "type:path"
};

// Runs a fixture through the whole chain: contents into the model, parser over the model, includes
// read from the scope tree, then markers and traits gathered into the results. The model must have
// its contents before parseResult is asked for.
KnowledgeParse knowledgeParse(char const* fixture) {
  KnowledgeParse run;
  run.model = std::make_shared<DocumentModelLatex>();
  run.model->safeInit();
  run.model->setContents(hxc::String(knowledgeFixture(fixture)));
  auto parser = std::make_shared<LatexParser>();
  parser->safeInit(run.model, false);
  auto const root = parser->parseResult();
  // The includes have to be taken from the tree here, because actOnParseResults prunes it.
  root->callWithSubscopes([&run](std::shared_ptr<ParserScope> const& scope) {
    if (auto command = std::dynamic_pointer_cast<ParserCommand>(scope)) {
      for (auto const& path : command->include().paths) {
        run.includes.push_back(std::to_string(command->include().type) + ":" + path.getStdString());
      }
    }
    return true;
  });
  run.results = std::make_shared<ParseResults>();
  run.results->safeInit();
  parser->actOnParseResults(run.results);
  return run;
}

// Writes a run as label/sub-index, so the main index, which has no sub-index, reads "index/" and a
// named one "index/names". The order of the runs is kept.
std::vector<std::string> knowledgeIndexerRuns(KnowledgeParse const& run) {
  std::vector<std::string> runs;
  for (auto const& indexer : run.results->scopeTraits()->indexerRuns()) {
    runs.push_back(indexer->label().getStdString() + "/" + indexer->subIndexIdentifier().getStdString());
  }
  return runs;
}

// Checks the outline, labels, includes and bibliography run of the document, then parses its
// database with the BibTeX parser in the same order of steps: model, parser, parse result,
// results.
TEST(CommandKnowledgeDebianFiles, BibtexDocumentation) {
  auto const run = knowledgeParse("btxdoc.tex");
  // Counts markers per structure level. Reading a level that never occurred creates a 0, so the
  // comparisons below fail cleanly instead of needing a lookup first.
  std::map<int64_t, int> structure;
  std::vector<std::string> labels;
  std::vector<std::string> bibliography;
  for (auto const& marker : run.results->markers()) {
    // Markers that are neither structure nor item markers, and items of other types, fall through
    // uncounted.
    if (auto level = std::dynamic_pointer_cast<ScopeStructureMarker>(marker)) {
      ++structure[level->structureLevel()];
    } else if (auto item = std::dynamic_pointer_cast<ItemMarker>(marker)) {
      if (item->type() == EZDItemMarkerTypeLabel) {
        labels.push_back(item->storedTitle().getStdString());
      } else if (item->type() == EZDItemMarkerTypeBibliography) {
        bibliography.push_back(item->storedTitle().getStdString());
      }
    }
  }
  EXPECT_EQ(structure[4], 4);
  EXPECT_EQ(structure[3], 4);
  // The lists are filled in marker order, so this checks the order of the labels as well as their
  // names.
  EXPECT_EQ(labels, (std::vector<std::string>{"differences", "features", "concat", "preamble", "latex-appendix",
                                              "odds-and-ends"}));
  EXPECT_EQ(bibliography, (std::vector<std::string>{"Bibliography: btxdoc", "Bibliography Style: plain"}));
  // \documentstyle loads its class like \documentclass.
  EXPECT_EQ(run.includes, (std::vector<std::string>{"4:article", "1:btxdoc", "5:plain"}));
  auto const& traits = run.results->scopeTraits();
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitLatexFormat));
  // Has to stop the test on failure, since front() on an empty list is undefined. The default
  // bibliography is the run with an empty name.
  ASSERT_EQ(traits->bibliographyRuns().size(), 1u);
  EXPECT_EQ(traits->bibliographyRuns().front()->bibliographyName(), hxc::String());

  // Its database: one citation marker per entry.
  auto bib = std::make_shared<DocumentModelBibtex>();
  bib->safeInit();
  bib->setContents(hxc::String(knowledgeFixture("btxdoc.bib")));
  auto bibParser = std::make_shared<BibtexParser>();
  bibParser->safeInit(bib);
  ASSERT_NE(bibParser->parseResult(), nullptr);
  auto bibResults = std::make_shared<ParseResults>();
  bibResults->safeInit();
  bibParser->actOnParseResults(bibResults);
  int citations = 0;
  for (auto const& marker : bibResults->markers()) {
    auto const item = std::dynamic_pointer_cast<ItemMarker>(marker);
    // Groups as (item && type is citation) ? 1 : 0, so a marker that is no item adds 0 and type()
    // is not called on null.
    citations += item && item->type() == EZDItemMarkerTypeCitation ? 1 : 0;
  }
  EXPECT_EQ(citations, 9);
}

// The two examples differ in their indexes: one uses the main index alone, the other adds two
// named ones with file extensions of their own. Both need Biber.
TEST(CommandKnowledgeDebianFiles, BiblatexIndexingExamples) {
  auto const single = knowledgeParse("20-indexing-single.tex");
  EXPECT_EQ(knowledgeIndexerRuns(single), (std::vector<std::string>{"index/"}));
  EXPECT_TRUE(single.results->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitBiber));
  ASSERT_EQ(single.results->scopeTraits()->bibliographyRuns().size(), 1u);
  // Looks for one entry among the includes and leaves the rest of the list open.
  EXPECT_NE(std::find(single.includes.begin(), single.includes.end(), "1:biblatex-examples.bib"),
            single.includes.end());

  // The index package's indexes: \newindex{default}{idx}{ind}{...} is the main index, and the
  // name and title indexes read and write files of their own (names.ndx ...), which their
  // \index[names] entries go to.
  auto const multiple = knowledgeParse("21-indexing-multiple.tex");
  EXPECT_EQ(knowledgeIndexerRuns(multiple), (std::vector<std::string>{"index/", "index/names", "index/titles"}));
  std::vector<std::string> extensions;
  // Walks the runs in the order compared above, so the extension pairs line up with them: index
  // has idx/ind, names has ndx/nnd, titles has tdx/tnd.
  for (auto const& indexer : multiple.results->scopeTraits()->indexerRuns()) {
    extensions.push_back(indexer->infileExtension().getStdString() + "/" + indexer->outfileExtension().getStdString());
  }
  EXPECT_EQ(extensions, (std::vector<std::string>{"idx/ind", "ndx/nnd", "tdx/tnd"}));
  EXPECT_TRUE(multiple.results->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitBiber));
}

// A document without a LaTeX class: the pdfTeX traits must come from the primitives it uses, and
// the LaTeX format must not be required. Its includes are compared in full, with type 0 for a
// plain input.
TEST(CommandKnowledgeDebianFiles, PdftexSample) {
  auto const run = knowledgeParse("samplepdf.tex");
  auto const& traits = run.results->scopeTraits();
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitPdfTeX));       // \pdftexversion, \pdfliteral
  EXPECT_TRUE(traits->scopeDefinitelyRequires(ZDScopeTraitPdfTeXFamily)); // \pdfcompresslevel ...
  EXPECT_FALSE(traits->scopeDefinitelyRequires(ZDScopeTraitLatexFormat));  // plain pdfTeX
  // The files it inputs (none of which the sample folder holds), named up to the blank.
  EXPECT_EQ(run.includes, (std::vector<std::string>{"0:pdfcolor.tex", "0:supp-mis.tex", "0:supp-pdf.tex"}));
}

} // namespace
} // namespace zd
