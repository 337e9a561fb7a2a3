// Search results: the context shown around a match, the file name of untitled documents, the
// ordering of result sets, counting and walking an outcome, copies that share results, the
// case-aware comparison before a replacement, and the change notification of the ticked state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/documents/DocumentModelKinds.h"
#include "core/workspace/GlobalSearchResult.h"
#include "tests/core/workspace/GlobalSearchTestDoubles.h"

namespace zd {
namespace {

std::shared_ptr<DocumentModel> searchResultModel(std::string const& text) {
  auto model = std::make_shared<DocumentModelLatex>();
  model->safeInit();
  model->setContents(hxc::String(text.c_str()));
  return model;
}

std::shared_ptr<GlobalSearchResult> searchResultAt(std::shared_ptr<DocumentModel> const& model, hxc::Range range,
                                                   bool caseSensitive = false, char const* fileName = "",
                                                   char const* path = "") {
  GlobalSearchDocumentSnapshot snapshot = GlobalSearchDocumentSnapshot::ofModel(model);
  snapshot.fileName = fileName;
  snapshot.modelPath = path;
  GlobalSearchConfiguration configuration;
  configuration.caseSensitive = caseSensitive;
  auto result = std::make_shared<GlobalSearchResult>();
  result->safeInit(snapshot, range, configuration, {});
  return result;
}

TEST(GlobalSearchResult, LeadingAndTrailingTextStopAtLineBreaksAndTwentyCharacters) {
  struct Case {
    std::string text;
    hxc::Range match;
    std::string leading;
    std::string trailing;
  } const cases[] = {
      {"01234MATCH rest of the first line is long\nnext", hxc::Range(5, 5), "01234", " rest of the first l"},
      // The last line break before the match is at 24: the 5 characters after it.
      {std::string(24, 'a') + "\nbcdefMATCH", hxc::Range(30, 5), "bcdef", ""},
      {"x MATCH end", hxc::Range(2, 5), "x ", " en" "d"},
      {"MATCHabc", hxc::Range(0, 5), "", "abc"},
      {"head\nMATCH\ntail", hxc::Range(5, 5), "", ""},
      {std::string(30, 'p') + "MATCH", hxc::Range(30, 5), std::string(20, 'p'), ""},
  };
  for (auto const& c : cases) {
    auto model = searchResultModel(c.text);
    auto result = searchResultAt(model, c.match);
    EXPECT_EQ(result->leadingText().getStdString(), c.leading) << c.text;
    EXPECT_EQ(result->trailingText().getStdString(), c.trailing) << c.text;
    EXPECT_EQ(result->plainTitle().getStdString(), c.leading + "MATCH" + c.trailing);
  }
}

TEST(GlobalSearchResult, ContextFollowsEditsButTheLineNumberStays) {
  auto model = searchResultModel("one\ntwo MATCH three");
  // Made from the model itself, as on the application queue.
  auto result = std::make_shared<GlobalSearchResult>();
  result->safeInit(model, hxc::Range(8, 5), GlobalSearchConfiguration{}, {"M"});
  EXPECT_EQ(result->groups(), (std::vector<hxc::String>{"M"}));
  EXPECT_EQ(result->lineNumber(), 2);
  model->replaceCharactersInRangeWithString(hxc::Range(0, 0), "zero\n");
  EXPECT_EQ(result->lineNumber(), 2);
  EXPECT_EQ(result->modelText().getStdString(), "MATCH");
  EXPECT_EQ(result->leadingText().getStdString(), "two ");
  EXPECT_EQ(result->matchedText().getStdString(), "MATCH");
}

TEST(GlobalSearchResult, ComparisonBeforeAReplacementHonoursTheCaseOption) {
  auto model = searchResultModel("Hello");
  auto loose = searchResultAt(model, hxc::Range(0, 5), false);
  auto strict = searchResultAt(model, hxc::Range(0, 5), true);
  EXPECT_TRUE(loose->originalIsEquivalentToString("hELLO"));
  EXPECT_FALSE(strict->originalIsEquivalentToString("hELLO"));
  EXPECT_TRUE(strict->originalIsEquivalentToString("Hello"));
  EXPECT_FALSE(loose->originalIsEquivalentToString("Help!"));
}

TEST(GlobalSearchResult, SetTickedAlwaysNotifiesOnTheApplicationQueue) {
  auto model = searchResultModel("abc");
  auto result = searchResultAt(model, hxc::Range(0, 1));
  int fired = 0;
  bool onMain = true;
  auto token = result->changeObservable()->addObserverBlock([&] {
    ++fired;
    onMain = onMain && hxc::MainLoop::isMainThread();
  });
  result->setTicked(false);
  EXPECT_EQ(fired, 0);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return fired == 1; }));
  result->setTicked(true);
  result->setTicked(true);
  ASSERT_TRUE(test::runMainLoopUntil([&] { return fired == 3; }));
  EXPECT_TRUE(result->ticked());
  EXPECT_TRUE(onMain);
}

TEST(GlobalSearchOutcome, SetsAreKeyedByNameAndOrderedCaseBlind) {
  auto model = searchResultModel("aaaa\nbbbb\ncccc");
  auto outcome = std::make_shared<GlobalSearchOutcome>();
  outcome->safeInit();
  outcome->addResult(searchResultAt(model, hxc::Range(10, 1), false, "main.tex", "/p/one/main.tex"));
  outcome->addResult(searchResultAt(model, hxc::Range(0, 1), false, "main.tex", "/p/two/main.tex"));
  outcome->addResult(searchResultAt(model, hxc::Range(5, 1), false, "Beta.tex", "/p/Beta.tex"));
  outcome->addResult(searchResultAt(model, hxc::Range(0, 1), false, "alpha.tex", "/p/alpha.tex"));
  outcome->addResult(searchResultAt(model, hxc::Range(0, 1), false, "abc", "/p/abc"));
  outcome->addResult(searchResultAt(model, hxc::Range(0, 1), false, "ab", "/p/ab"));
  outcome->addResult(searchResultAt(model, hxc::Range(0, 1), false, "", ""));
  std::vector<std::string> names;
  for (auto const& set : outcome->resultSets()) {
    names.push_back(set->displayName().getStdString());
  }
  // The untitled document's set is filed under "Untitled" with an empty path.
  EXPECT_EQ(names, (std::vector<std::string>{"", "ab", "abc", "alpha.tex", "Beta.tex", "main.tex"}));
  auto const sets = outcome->resultSets();
  EXPECT_EQ(sets[0]->results().front()->fileName().getStdString(), "Untitled");
  // Both main.tex files share the set of the first; its results come in line order.
  EXPECT_EQ(sets[5]->filePath().getStdString(), "/p/one/main.tex");
  ASSERT_EQ(sets[5]->results().size(), 2u);
  EXPECT_EQ(sets[5]->results()[0]->lineNumber(), 1);
  EXPECT_EQ(sets[5]->results()[1]->lineNumber(), 3);
}

TEST(GlobalSearchOutcome, CountingWalkingAndCopying) {
  auto model = searchResultModel("abcdef");
  auto outcome = std::make_shared<GlobalSearchOutcome>();
  outcome->safeInit();
  EXPECT_EQ(outcome->numberOfSearchResults(), 0);
  outcome->addResult(searchResultAt(model, hxc::Range(0, 1), false, "a.tex"));
  EXPECT_EQ(outcome->numberOfSearchResults(), 1);
  outcome->addResult(searchResultAt(model, hxc::Range(1, 1), false, "b.tex"));
  outcome->addResult(searchResultAt(model, hxc::Range(2, 1), false, "b.tex"));
  EXPECT_EQ(outcome->numberOfSearchResults(), 3);

  int visits = 0;
  outcome->foreach([&visits](std::shared_ptr<GlobalSearchResult> const&, uint64_t, uint64_t) {
    ++visits;
    return false;
  });
  EXPECT_EQ(visits, 1);
  std::vector<std::pair<uint64_t, uint64_t>> indices;
  outcome->foreach([&indices](std::shared_ptr<GlobalSearchResult> const&, uint64_t set, uint64_t index) {
    indices.emplace_back(set, index);
    return true;
  });
  EXPECT_EQ(indices, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 0}, {1, 0}, {1, 1}}));

  outcome->setEndedEarly(true);
  auto copy = outcome->copy();
  outcome->addResult(searchResultAt(model, hxc::Range(3, 1), false, "b.tex"));
  EXPECT_EQ(copy->numberOfSearchResults(), 3);
  EXPECT_EQ(outcome->numberOfSearchResults(), 4);
  EXPECT_TRUE(copy->endedEarly());
  EXPECT_EQ(copy->resultSets()[0]->results()[0], outcome->resultSets()[0]->results()[0]);
}

TEST(GlobalSearchOutcome, ResultsCarryTheControllerGivenToTheOutcome) {
  auto model = searchResultModel("abc");
  auto controller = std::make_shared<GlobalSearchController>();
  controller->safeInit(nullptr, nullptr);
  auto outcome = std::make_shared<GlobalSearchOutcome>();
  outcome->safeInit();
  auto early = searchResultAt(model, hxc::Range(0, 1), false, "a.tex");
  outcome->addResult(early);
  EXPECT_EQ(early->controller(), nullptr);
  outcome->setController(controller);
  auto late = searchResultAt(model, hxc::Range(1, 1), false, "a.tex");
  outcome->addResult(late);
  EXPECT_EQ(early->controller(), controller);
  EXPECT_EQ(late->controller(), controller);
  EXPECT_EQ(outcome->controller(), controller);
}

} // namespace
} // namespace zd
