// The search queue against the application queue: searches run while the documents are edited
// and matches are replaced, and every search still ends with results that were true of the text
// it was given.
#include <gtest/gtest.h>

#include <string>

#include "core/workspace/GlobalSearchController.h"
#include "tests/core/workspace/GlobalSearchTestDoubles.h"

namespace zd {
namespace {

TEST(GlobalSearchControllerThreads, SearchesRunWhileTheDocumentsAreEdited) {
  test::SearchRig rig;
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += "some words and a needle in the hay\n";
  }
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(rig.addDocument("doc" + std::to_string(i) + ".tex", text));
  }
  GlobalSearchConfiguration configuration;
  configuration.resultLimit = 100000;
  rig.controller->setConfiguration(configuration);
  int const searches = 30;
  for (int i = 0; i < searches; ++i) {
    rig.controller->startSearch(GlobalSearchInput{i % 2 == 0 ? "needle" : "ne+dle", i % 2 == 1});
    for (auto const& document : rig.delegate->documents) {
      document->model()->replaceCharactersInRangeWithString(hxc::Range(0, 0), "needle ");
    }
    test::runMainLoopFor(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(test::runMainLoopUntil([&] { return rig.display->completions == searches; },
                                     std::chrono::milliseconds(20000)));
  // Every match of the last search was "needle" in the text that search read.
  rig.lastOutcome()->foreach([](std::shared_ptr<GlobalSearchResult> const& result, uint64_t, uint64_t) {
    EXPECT_EQ(result->matchedText().getStdString(), "needle");
    return true;
  });

  // Replace everything the last search found, answered later on the application queue, while
  // another search runs.
  rig.delegate->answer = test::SearchTestDelegate::Answer::Later;
  bool done = false;
  rig.controller->replaceResultsWithCompletion(rig.lastOutcome(), "pin", [&done](bool) { done = true; });
  rig.controller->startSearch(GlobalSearchInput{"needle", false});
  ASSERT_TRUE(test::runMainLoopUntil([&] { return done && rig.display->completions == searches + 1; },
                                     std::chrono::milliseconds(20000)));
}

} // namespace
} // namespace zd
