// The highlighter and completion on several threads at once, as the editor (application queue),
// the parser (parse queue) and other projects use them; run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/editor/AutocompleteManager.h"
#include "tests/core/editor/AutocompleteTestSupport.h"
#include "tests/core/editor/EditableTextSource.h"
#include "tests/core/editor/HighlighterTestSupport.h"

namespace zd {
namespace {

TEST(HighlighterThreads, PassesOnSeparateDocumentsShareOnlyTheTables) {
  hxc::String const text("\\begin{python}\nif x: 'a' # c\n\\end{python} $x$ %c\n\\verb|v| \\begin{verbatim}\nq\n"
                         "\\end{verbatim}\n");
  std::vector<ZDHighlightState> const expected = test::highlightStatesOf(text, ZDHighlighterEngineLatex);
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        if (test::highlightStatesOf(text, ZDHighlighterEngineLatex) != expected) {
          ++mismatches[static_cast<size_t>(t)];
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Two projects' managers answer and record uses on their own threads while a parser thread reads
// the shared base container's alias sets and argument items: the shared container and its items
// are only read, and priorities change atomically.
TEST(AutocompleteThreads, ProjectsAndTheParserShareTheBaseContainer) {
  test::ScratchPriorityStore scratch;
  test::ScratchFolder folder;
  test::writeFile(folder.path("commands.txt"), "=citep:cite\n=input:include\n***section\n*subsection\nsectionmark\n"
                                               "begin:itemize\nbegin:enumerate\nusepackage:amsmath\ntextbf\n");
  BaseAutocompleteDatabase database;
  database.loadAutocompleteTable({hxc::String(folder.path("commands.txt"))}, scratch.store, nullptr);
  auto const shared = database.container();

  auto project = [&](int seed) {
    auto manager = std::make_shared<AutocompleteManager>();
    manager->safeInit(nullptr, shared, scratch.store);
    auto parsed = std::make_shared<AutocompleteItemContainer>();
    parsed->safeInit();
    auto cite = std::make_shared<AutocompleteCiteItem>();
    cite->safeInit("Key" + std::to_string(seed), "book", nullptr, {});
    parsed->addItem(cite);
    manager->absorbParseResultsGraphicsPathsForPath(parsed, {}, "/doc.tex");
    char const* texts[] = {"\\sec", "\\begin{it", "\\begin{e", "\\citep{K", "\\usepackage{a", "\\begin{new"};
    for (int round = 0; round < 60; ++round) {
      test::EditableTextSource const source{hxc::String(texts[round % 6])};
      auto const partial = AutocompletePartial::createAutocompletePartial(source.contentsLength(), source);
      auto const answer = manager->suggestionsForPartialAtStage(partial, AutocompleteItem::FirstStage);
      if (!answer.empty() && round % 4 == 0) {
        manager->bumpItemPriority(answer.front());
      }
    }
  };
  auto parser = [&] {
    size_t seen = 0;
    for (int round = 0; round < 300; ++round) {
      seen += shared->citeAliases().size() + shared->includeAliases().size() +
              shared->secondStageItemsForFirstStage("begin").size() + shared->sortedCommandItems().size();
    }
    EXPECT_GT(seen, 0u);
  };
  std::thread first(project, 1);
  std::thread second(project, 2);
  std::thread parse(parser);
  first.join();
  second.join();
  parse.join();

  // The shared items kept their own titles and stages; the uses were counted on them.
  for (auto const& item : shared->secondStageItemsForFirstStage("begin")) {
    EXPECT_EQ(item->title(), hxc::String(""));
    EXPECT_EQ(item->stage(), AutocompleteItem::FirstStage);
  }
  int64_t total = 0;
  for (auto const& item : shared->sortedCommandItems()) {
    total += item->priority();
  }
  EXPECT_GT(total, 0);
}

TEST(AutocompleteThreads, OneStoreServesManyWriters) {
  test::ScratchPriorityStore scratch;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) {
        scratch.store->setIntegerForKey(i, hxc::String("key") + hxc::String(t));
        std::map<hxc::String, int64_t> keys;
        (void)scratch.store->lookupAllKeys(keys);
      }
    });
  }
  for (auto& writer : writers) {
    writer.join();
  }
  std::map<hxc::String, int64_t> keys;
  ASSERT_TRUE(scratch.store->lookupAllKeys(keys));
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys["key0"], 14);
}

} // namespace
} // namespace zd
