// The outline model: the table-of-contents tree built from a parse's markers, the outline
// filter, and observables that fire only on real change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/commands/DocumentStructure.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/parser/LatexParser.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/settings/Artwork.h"
#include "core/settings/Image.h"

namespace zd {
namespace {

struct DocumentStructureParse {
  std::shared_ptr<DocumentModel> model;
  std::vector<std::shared_ptr<Marker>> markers;
};

// A parse of the text; again in the given model when there is one (a reparse).
DocumentStructureParse documentStructureParse(std::string const& text, std::shared_ptr<DocumentModel> model = nullptr) {
  DocumentStructureParse run;
  run.model = model;
  if (!run.model) {
    run.model = std::make_shared<DocumentModelLatex>();
    run.model->safeInit();
  }
  run.model->setContents(hxc::String(text));
  auto parser = std::make_shared<LatexParser>();
  parser->safeInit(run.model, false);
  (void)parser->parseResult();
  auto results = std::make_shared<ParseResults>();
  results->safeInit();
  parser->actOnParseResults(results);
  run.markers = results->markers();
  return run;
}

// "title(children...)" over the tree, item markers by title.
std::string documentStructureShape(std::shared_ptr<DocumentStructure::TOCTree::Node> const& node) {
  std::string shape = node->marker() ? node->marker()->title().getStdString() : "ROOT";
  if (!node->children().empty()) {
    shape += "(";
    for (size_t index = 0; index < node->children().size(); ++index) {
      shape += (index ? "," : "") + documentStructureShape(node->children()[index]);
    }
    shape += ")";
  }
  return shape;
}

TEST(DocumentStructure, TableOfContentsNestsByLevelInsideItsFrame) {
  auto const parse = documentStructureParse(
      "\\documentclass{article}\n\\subsection{Lone}\n\\begin{document}\n\\abstract\n"
      "\\section{One}\n\\subsection{One.A}\n\\subsubsection{Deep}\n\\paragraph{Para}\n\\section{Two}\n"
      "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n");
  auto structure = std::make_shared<DocumentStructure>();
  ASSERT_EQ(structure->init(), nullptr);
  EXPECT_EQ(structure->tableOfContents()->title(), hxc::String("Table of Contents"));
  int fired = 0;
  auto const token = structure->tocTreeObservable()->addObserverBlock(
      [&fired](std::shared_ptr<DocumentStructure::TOCTree> const&) { ++fired; });
  int setFired = 0;
  auto const setToken = structure->tableOfContents()->observable()->addObserverBlock([&setFired] { ++setFired; });

  structure->tableOfContents()->markers(parse.markers);
  structure->updateTOCTree();
  // The begin marker leads although a subsection comes first; only the database-loading
  // bibliography marker stands in the frame, after the sections; the abstract stays out.
  EXPECT_EQ(documentStructureShape(structure->tocTree()->root()),
            "ROOT(Begin Document,Lone,One(One.A(Deep(Para))),Two,Bibliography: refs,End Document)");
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(setFired, 1);

  // The same source again: equivalent markers, nothing fires.
  auto const again = documentStructureParse(
      "\\documentclass{article}\n\\subsection{Lone}\n\\begin{document}\n\\abstract\n"
      "\\section{One}\n\\subsection{One.A}\n\\subsubsection{Deep}\n\\paragraph{Para}\n\\section{Two}\n"
      "\\bibliographystyle{plain}\n\\bibliography{refs}\n\\end{document}\n",
      parse.model);
  structure->tableOfContents()->markers(again.markers);
  structure->updateTOCTree();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(setFired, 1);

  // The outline switches: sections and above always stay.
  structure->filterMarkers(false, false, false);
  EXPECT_EQ(documentStructureShape(structure->tocTree()->root()),
            "ROOT(Begin Document,One,Two,Bibliography: refs,End Document)");
  structure->filterMarkers(true, false, false);
  EXPECT_EQ(documentStructureShape(structure->tocTree()->root()),
            "ROOT(Begin Document,Lone,One(One.A),Two,Bibliography: refs,End Document)");
  EXPECT_EQ(fired, 1); // filtering rebuilds without notification

  // Another order of the same markers is a change.
  auto reversed = parse.markers;
  std::reverse(reversed.begin(), reversed.end());
  structure->tableOfContents()->markers(reversed);
  EXPECT_EQ(setFired, 2);
}

TEST(DocumentStructure, NestingFollowsThePrecedingHigherLevel) {
  struct Case {
    char const* text;
    char const* shape;
  };
  Case const cases[] = {
      {"\\subsection{a}\\section{b}\\subsection{c}", "ROOT(a,b(c))"},
      {"\\chapter{a}\\section{b}\\chapter{c}\\section{d}", "ROOT(a(b),c(d))"},
      {"\\part{p}\\section{s}\\chapter{c}", "ROOT(p(s,c))"},
      {"", "ROOT"},
      // The style named after the database does not replace it in the frame.
      {"\\section{s}\\bibliography{refs}\\bibliographystyle{plain}", "ROOT(s,Bibliography: refs)"},
      {"\\section{s}\\bibliographystyle{plain}\\nobibliography{refs}", "ROOT(s,Bibliography: refs)"},
  };
  for (auto const& testCase : cases) {
    auto structure = std::make_shared<DocumentStructure>();
    ASSERT_EQ(structure->init(), nullptr);
    auto const parse = documentStructureParse(testCase.text);
    structure->tableOfContents()->markers(parse.markers);
    structure->updateTOCTree();
    EXPECT_EQ(documentStructureShape(structure->tocTree()->root()), testCase.shape) << testCase.text;
  }
}

// Regression: the sets named their pictures but carried none, so every reader had to know where
// the interface keeps them.
TEST(DocumentStructure, MarkerSetsCarryTheirPictures) {
  Artwork::setLookup([](hxc::String const& name) { return Image::imageNamed(name); });
  auto structure = std::make_shared<DocumentStructure>();
  ASSERT_EQ(structure->init(), nullptr);
  std::vector<std::string> names;
  for (auto const& set : {structure->tableOfContents(), structure->listOfFigures(), structure->listOfTables(),
                          structure->listOfLabels(), structure->listOfCitations()}) {
    auto const icon = set->icon();
    names.push_back(icon ? icon->name().getStdString() : std::string());
  }
  Artwork::setLookup(nullptr);
  EXPECT_EQ(names, (std::vector<std::string>{"structureMarkerSetContents", "structureMarkerSetFigures",
                                              "structureMarkerSetTables", "structureMarkerSetLabels",
                                              "structureMarkerSetCitations"}));
}

} // namespace
} // namespace zd
