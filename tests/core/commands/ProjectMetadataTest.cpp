// The project's metadata: markers sorted into the TODO list and the outline's sets, counts,
// and observables that fire only when something visible changed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/commands/DocumentStructure.h"
#include "core/commands/ProjectMetadata.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"

namespace zd {
namespace {

// Nine observers add to one shared counter, so each phase checks how many notifications an update
// caused, not which observable sent them. The same model goes through the metadata twice before it
// has contents and twice after parsing. The second pass of each pair must leave the counter where
// it was.
TEST(ProjectMetadata, RefreshSortsMarkersAndFiresOnlyOnChange) {
  auto metadata = std::make_shared<ProjectMetadata>();
  ASSERT_EQ(metadata->init(hxc::String("Thesis"), nullptr), nullptr);
  EXPECT_EQ(metadata->projectTitle()->value(), hxc::String("Thesis"));
  EXPECT_EQ(metadata->fileCount()->value(), 0);
  EXPECT_EQ(metadata->wordCount()->value(), 0);

  int fired = 0;
  auto const structure = metadata->documentStructure();
  std::vector<std::shared_ptr<hxc::Deferred>> tokens;
  for (auto const& observable :
       {metadata->fileCount()->observable(), metadata->wordCount()->observable(),
        metadata->projectTODOList()->observable(), structure->tableOfContents()->observable(),
        structure->listOfFigures()->observable(), structure->listOfTables()->observable(),
        structure->listOfLabels()->observable(), structure->listOfCitations()->observable()}) {
    tokens.push_back(observable->addObserverBlock([&fired] { ++fired; }));
  }
  // This block receives the new tree as an argument, unlike the blocks in the loop, so it has to
  // be registered on its own.
  tokens.push_back(
      structure->tocTreeObservable()->addObserverBlock([&fired](std::shared_ptr<DocumentStructure::TOCTree> const&) {
        ++fired;
      }));

  // Not parsed yet: one file, an empty outline.
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setNormalParseMode(false);
  metadata->updateParseResultsOfModel(model);
  EXPECT_EQ(metadata->fileCount()->value(), 1);
  EXPECT_EQ(fired, 2); // the file count and the first tree
  // A model that is already counted is not counted again, and a second empty outline is no change,
  // so the counter stays at 2.
  metadata->updateParseResultsOfModel(model);
  EXPECT_EQ(fired, 2);

  model->setContents(hxc::String(
      "\\documentclass{article}\n\\begin{document}\n\\abstract\n\\section{Intro}\\label{sec:intro}\n"
      "\\todo{Write more}\n% TODO: check the figure\n"
      "\\begin{figure}\\caption{A plot}\\label{fig:plot}\\end{figure}\n"
      "\\begin{table}\\caption{Numbers}\\end{table}\n"
      "\\begin{thebibliography}{9}\\bibitem{knuth} Knuth.\\end{thebibliography}\n\\end{document}\n"));
  model->notifyFirstLoad();
  // Parsing has to be finished when the load notification returns, because the results are
  // dereferenced just below.
  ASSERT_TRUE(model->parseResults());
  // Starting again from zero keeps the two earlier notifications out of the threshold checked
  // further down.
  fired = 0;
  metadata->updateParseResultsOfModel(model);
  metadata->updateWordCount(model->parseResults()->wordCount());
  EXPECT_EQ(metadata->projectTODOList()->todos().size(), 2u);
  EXPECT_EQ(structure->listOfFigures()->markers().size(), 1u);
  EXPECT_EQ(structure->listOfTables()->markers().size(), 1u);
  // These are sec:intro and fig:plot; the table carries a caption but no label.
  EXPECT_EQ(structure->listOfLabels()->markers().size(), 2u);
  EXPECT_EQ(structure->listOfCitations()->markers().size(), 1u);
  std::vector<std::string> contents;
  for (auto const& marker : structure->tableOfContents()->markers()) {
    contents.push_back(marker->title().getStdString());
  }
  // The abstract stays in the set, though the tree leaves it out.
  EXPECT_NE(std::find(contents.begin(), contents.end(), "Abstract"), contents.end());
  EXPECT_NE(std::find(contents.begin(), contents.end(), "Intro"), contents.end());
  EXPECT_GT(metadata->wordCount()->value(), 0);
  int const afterFirst = fired;
  // Eight observables can have news here, all but the file count, since this model was counted
  // before. The check is a lower bound, and the exact total is kept for the comparison below.
  EXPECT_GE(afterFirst, 7);

  // The same results again fire nothing.
  metadata->updateParseResultsOfModel(model);
  // The word count arrives through its own call, so both calls are repeated to cover every
  // observer.
  metadata->updateWordCount(model->parseResults()->wordCount());
  EXPECT_EQ(fired, afterFirst);
}

} // namespace
} // namespace zd
