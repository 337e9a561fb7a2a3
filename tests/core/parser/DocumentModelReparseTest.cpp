// The background reparse of a document model (a copy parsed on the reparse queue, adopted on the
// application queue only while the text has not moved on) and its highlight cache (incremental
// passes that end equal to a full pass, pushed to the editor in runs of one syntax class).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../CoreTestSupport.h"
#include "../documents/DocumentTestDoubles.h"
#include "common/core/Data.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModelKinds.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/editor/EditorDisplayProtocol.h"
#include "tests/core/editor/NullEditorDisplay.h"
#include "core/editor/HighlightStepper.h"
#include "core/editor/Highlighter.h"
#include "core/parser/Marker.h"
#include "core/parser/ParseResults.h"
#include "core/parser/ParserScopes.h"
#include "core/parser/ScopeTraits.h"

namespace zd {
namespace {

std::string documentReparseSampleForTest(int sections) {
  std::string text = "\\documentclass{article}\n\\begin{document}\n";
  for (int index = 0; index < sections; ++index) {
    text += "\\section{Part " + std::to_string(index) + "}\\label{s" + std::to_string(index) +
            "}\nSome words of running text here.\n";
  }
  return text + "\\end{document}\n";
}

bool documentReparseMarkersBelongTo(std::shared_ptr<ParseResults> const& results,
                                    std::shared_ptr<DocumentModel> const& model) {
  for (auto const& marker : results->markers()) {
    if (marker->modelKey() != model->modelKey()) {
      return false;
    }
  }
  return true;
}

TEST(DocumentModelReparse, SynchronousParseIsAdoptedWithItsLocations) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setNormalParseMode(false);
  model->setContents(hxc::String(documentReparseSampleForTest(3)));
  EXPECT_FALSE(model->parseResults()); // no parse before the first load
  model->notifyFirstLoad();
  ASSERT_TRUE(model->parseResults());
  EXPECT_EQ(model->parsesStarted(), 1U);
  EXPECT_EQ(model->parsesAdopted(), 1U);
  EXPECT_EQ(model->reparsesInFlight(), 0U);
  // LaTeX depends on the files it includes: outside a project its first parse is not complete.
  EXPECT_FALSE(model->firstParseComplete());
  auto const results = model->parseResults();
  EXPECT_EQ(results->wordCount(), 3 * 6);
  EXPECT_TRUE(results->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitLatexFormat));
  // begin, 3 sections with a label each, end
  EXPECT_EQ(results->markers().size(), 8U);
  EXPECT_TRUE(documentReparseMarkersBelongTo(results, model));
  // The adopted tree follows later edits of the model.
  auto const marker = results->markers().at(1);
  hxc::Range const before = marker->range();
  model->replaceCharactersInRangeWithString(hxc::Range(0, 0), "%\n");
  EXPECT_EQ(marker->range().location, before.location + 2);
}

TEST(DocumentModelReparse, IncompleteParsesOnlyFillAModelWithoutResults) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setNormalParseMode(false);
  // A dollar sign that opens no maths stops the root block: the parse is incomplete.
  model->setContents("\\section{A}\\label{a} text $ more");
  auto const rootBefore = model->rootScope();
  model->notifyFirstLoad();
  auto const first = model->parseResults();
  ASSERT_TRUE(first);
  EXPECT_EQ(model->parsesAdopted(), 0U);
  EXPECT_EQ(model->rootScope(), rootBefore); // only the results, not the tree
  ASSERT_EQ(first->markers().size(), 2U);
  // The markers moved to the model with the results: none is left on the released copy.
  EXPECT_TRUE(documentReparseMarkersBelongTo(first, model));
  EXPECT_EQ(first->markers()[1]->model(), model);
  model->replaceCharactersInRangeWithString(hxc::Range(0, 0), "%\n");
  EXPECT_EQ(first->markers()[1]->range().location, 13);
  model->forceReparse();
  EXPECT_EQ(model->parsesStarted(), 2U);
  EXPECT_EQ(model->parseResults(), first); // an incomplete parse never replaces results
}

// Regression: only the caret of the editor the model last showed in was avoided, so with the
// document open in two project windows an include being typed in the other window was taken for
// a finished one (and reported missing). Every window's caret is avoided.
TEST(DocumentModelReparse, TheCaretsOfEveryWindowShowingTheDocumentAreAvoided) {
  auto const document = FileDocumentBackend::makeUntitled("tex");
  auto const model = document->model();
  model->setNormalParseMode(false);
  model->setContents("\\input{chap}\n\\input{other}\n\\input{third}");
  model->notifyFirstLoad();
  auto first = std::make_shared<test::RecordingDocumentWorkspace>();
  auto second = std::make_shared<test::RecordingDocumentWorkspace>();
  for (auto const& [window, caret] : {std::pair{first, hxc::Range(11, 0)}, std::pair{second, hxc::Range(24, 0)}}) {
    window->caret = std::make_shared<DocumentModelLocation>();
    window->caret->safeInit(model, caret);
    document->addWorkspaceController(window);
  }
  ASSERT_TRUE(model->parseResults());
  std::vector<std::string> missing;
  for (auto const& file : model->parseResults()->allMissingFiles()) {
    missing.push_back(file.path.getStdString());
  }
  EXPECT_EQ(missing, std::vector<std::string>{"third"});
  document->removeWorkspaceController(first);
  document->removeWorkspaceController(second);
}

TEST(DocumentModelReparse, KindsMakeTheirParsers) {
  for (auto const& record : kAllDocumentModelRecords()) {
    auto model = record.make();
    model->safeInit();
    model->setNormalParseMode(false);
    model->setContents("@misc{k, title={T}}\n# Head\n\\section{S}\n");
    model->notifyFirstLoad();
    bool const parses = model->shouldParse() && model->createParser(model) != nullptr;
    EXPECT_EQ(model->parseResults() != nullptr, parses) << record.extensions.begin()->getStdString();
    EXPECT_TRUE(model->firstParseComplete() || model->dependantOnOtherFiles());
    if (std::dynamic_pointer_cast<DocumentModelRWovenLatex>(model)) {
      EXPECT_TRUE(model->parseResults()->scopeTraits()->scopeDefinitelyRequires(ZDScopeTraitWovenR));
    }
  }
  // A kind without a parser stays "in flight" and never tries again.
  auto rScript = std::make_shared<DocumentModelR>();
  rScript->safeInit();
  rScript->setNormalParseMode(false);
  rScript->notifyFirstLoad();
  rScript->forceReparse();
  EXPECT_EQ(rScript->parsesStarted(), 1U);
  EXPECT_TRUE(rScript->firstParseComplete());
}

TEST(DocumentModelReparseThreads, TypingDuringAParseGivesExactlyOneReparse) {
  auto document = FileDocumentBackend::makeUntitled("tex");
  ASSERT_TRUE(document);
  auto const model = document->model();
  std::string const text = documentReparseSampleForTest(200);
  ASSERT_EQ(document->loadFromData(std::make_shared<hxc::Data>(text.data(), text.size())), nullptr);
  // Outside every project nothing is parsed while normal parse mode is on.
  EXPECT_EQ(model->parsesStarted(), 0U);

  int changes = 0;
  auto token = document->documentParseDataChangedObservable()->addObserverBlock([&changes] { ++changes; });
  auto workspace = std::make_shared<test::RecordingDocumentWorkspace>();
  document->addWorkspaceController(workspace);
  EXPECT_EQ(model->parsesStarted(), 1U);
  // Two edits while the parse is in flight (its adoption needs the application queue, which is
  // not served until the loop below runs).
  model->replaceCharactersInRangeWithString(hxc::Range(0, 0), "x");
  model->forceReparse();
  model->replaceCharactersInRangeWithString(hxc::Range(0, 0), "y");
  EXPECT_EQ(model->parsesStarted(), 1U);
  ASSERT_TRUE(test::runMainLoopUntil([&model] { return model->parsesAdopted() == 1 && model->reparsesInFlight() == 0; }));
  test::runMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(model->parsesStarted(), 2U);
  EXPECT_EQ(model->parsesAdopted(), 1U);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(model->firstParseComplete());
  auto const results = model->parseResults();
  ASSERT_TRUE(results);
  EXPECT_EQ(results->markers().size(), 2U + 2U * 200U);
  EXPECT_TRUE(documentReparseMarkersBelongTo(results, model));
  // The adopted structure lies on the current text: the first section starts after "yx".
  auto const section = std::dynamic_pointer_cast<ScopeStructureMarker>(results->markers().at(1));
  ASSERT_TRUE(section);
  EXPECT_EQ(model->substringWithRange(hxc::Range(section->range().location, 8)), hxc::String("\\section"));
  document->removeWorkspaceController(workspace);
}

class DocumentReparseRecordingDisplay : public test::NullEditorDisplay {
public:
  void willRehighlight() override { ++wills; }
  void highlightRangeAs(hxc::Range const& range, EditorDisplaySyntaxClass syntaxClass) override { runs.push_back({range, syntaxClass}); }
  void didRehighlight() override { ++dids; }

  struct Run {
    hxc::Range range;
    uint8_t syntaxClass;
  };
  int wills = 0;
  int dids = 0;
  std::vector<Run> runs;
};

TEST(DocumentModelReparse, HighlightCacheAfterRandomEditsEqualsAFullPass) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  auto display = std::make_shared<DocumentReparseRecordingDisplay>();
  model->setEditor(display);
  model->setContents(hxc::String(documentReparseSampleForTest(20) + "% comment $x$ \\verb|a| {b}\n"));
  model->updateHighlight();
  EXPECT_EQ(display->wills, 1);
  // A clean model: no pass, no editor call.
  model->updateHighlight();
  EXPECT_EQ(display->wills, 1);

  std::mt19937 random(45);
  char const* const insertions[] = {"\\", "{", "}", "%", "$", "x", "\n", "\\begin{verbatim}", "\\end{verbatim}", "é"};
  for (int edit = 0; edit < 300; ++edit) {
    int64_t const length = model->contentsLength();
    int64_t const at = static_cast<int64_t>(random() % static_cast<uint32_t>(length + 1));
    uint64_t const removed = random() % 3 == 0 ? std::min<uint64_t>(random() % 4, static_cast<uint64_t>(length - at)) : 0;
    model->replaceCharactersInRangeWithString(hxc::Range(at, removed), insertions[random() % 10]);
    if (edit % 3 == 0) {
      continue; // several edits before a pass
    }
    display->runs.clear();
    model->updateHighlight();
    // The pushed runs tile the stepped range, each of one class.
    for (size_t index = 1; index < display->runs.size(); ++index) {
      EXPECT_EQ(display->runs[index].range.location, display->runs[index - 1].range.rangeEnd());
      EXPECT_NE(display->runs[index].syntaxClass, display->runs[index - 1].syntaxClass);
    }
  }
  model->updateHighlight();
  StringTextSource const whole(model->contents());
  std::vector<ZDHighlightState> const full = highlightWholeText(whole, 1, ZDHighlighterFileContext{});
  std::vector<ZDHighlightState> const cached = model->debugHighlightState();
  ASSERT_EQ(cached.size(), full.size());
  for (size_t index = 0; index < full.size(); ++index) {
    ASSERT_TRUE(ZDHighlightStatesAreEqual(cached[index], full[index])) << "at " << index;
  }
  EXPECT_EQ(display->wills, display->dids);

  // Typing one character in a long paragraph re-highlights a few characters, not the file.
  model->replaceCharactersInRangeWithString(hxc::Range(60, 0), "w");
  display->runs.clear();
  model->updateHighlight();
  ASSERT_FALSE(display->runs.empty());
  EXPECT_LT(display->runs.back().range.rangeEnd() - display->runs.front().range.location, 40);
  EXPECT_EQ(model->autocompleteTypeAtIndex(model->contentsLength() + 5),
            model->autocompleteTypeAtIndex(model->contentsLength() - 1));
}

TEST(DocumentModelReparse, EmptyModelsCompletionTypeAndParserCopies) {
  auto latex = std::make_shared<DocumentModelLatex>();
  latex->safeInit();
  EXPECT_EQ(latex->autocompleteTypeAtIndex(0), 1);
  auto markdown = std::make_shared<DocumentModelMarkdown>();
  markdown->safeInit();
  EXPECT_EQ(markdown->autocompleteTypeAtIndex(0), 0);
  latex->setContents("\\section{A}");
  auto const copy = latex->createParserCopy();
  EXPECT_TRUE(copy->parserCopy());
  EXPECT_EQ(copy->contents(), latex->contents());
  EXPECT_NE(copy->modelKey(), latex->modelKey());
  EXPECT_EQ(copy->autocompleteTypeAtIndex(0), 0);
  copy->updateHighlight(); // a parser copy keeps no states
  EXPECT_TRUE(copy->debugHighlightState().empty());
}

} // namespace
} // namespace zd
