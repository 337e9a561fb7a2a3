// Project-wide search and replace: what plain and regular-expression searches find (no overlaps,
// empty matches, anchors, case and diacritics, whole words through \b), the order and number of
// deliveries, the result limit, the refused and broken expressions, stale searches, the expansion
// of group references, and replace-all with matches that were replaced before, refused or never
// answered.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/core/Streams.h"
#include "core/workspace/GlobalSearchController.h"
#include "tests/core/workspace/GlobalSearchTestDoubles.h"

namespace zd {
namespace {

using test::SearchRig;
using test::SearchTestDelegate;

// One row of the search table: a document text, a query with its two flags, and the matches
// expected in document order. starts and lengths run in parallel, so row i of one belongs to row i
// of the other. Both count characters, not UTF-8 bytes: in "naïve café" the expression "caf."
// starts at 6 although ï takes two bytes, and its length is 4 with é counted once.
struct SearchFindsCase {
  char const* text;
  char const* query;
  bool regex;
  bool caseSensitive;
  std::vector<int64_t> starts;
  std::vector<int64_t> lengths;
};

TEST(GlobalSearchController, FindsWhatTheTableSays) {
  SearchFindsCase const cases[] = {
      // Matches never overlap.
      {"ababab", "ab", false, false, {0, 2, 4}, {2, 2, 2}},
      {"aaaa", "aa", false, false, {0, 2}, {2, 2}},
      // Plain text ignores diacritics and width always, case unless asked.
      {"e E \xC3\xA9 \xC3\x89", "e", false, false, {0, 2, 4, 6}, {1, 1, 1, 1}},
      {"e E \xC3\xA9 \xC3\x89", "e", false, true, {0, 4}, {1, 1}},
      // An expression that matches the empty text matches at every position, the end included.
      {"abc", "x*", true, false, {0, 1, 2, 3}, {0, 0, 0, 0}},
      {"axxb", "x*", true, false, {0, 1, 3, 4}, {0, 2, 0, 0}},
      // "^" is the search position, "$" the end of the document only.
      {"aab", "^a", true, false, {0, 1}, {1, 1}},
      {"ba", "^a", true, false, {}, {}},
      {"a\na", "a$", true, false, {2}, {1}},
      // Case in expressions.
      {"Foo foo", "foo", true, false, {0, 4}, {3, 3}},
      {"Foo foo", "foo", true, true, {4}, {3}},
      // Whole words: the expression's word boundaries.
      {"cat concat cats cat.", "\\bcat\\b", true, false, {0, 16}, {3, 3}},
      {"cat concat cats cat.", "cat", false, false, {0, 7, 11, 16}, {3, 3, 3, 3}},
      // An expression matches bytes; a match ending inside a character takes the whole of it.
      {"na\xC3\xAFve caf\xC3\xA9", "caf.", true, false, {6}, {4}},
      {"\xC3\xA9t\xC3\xA9", "t", true, false, {1}, {1}},
  };
  // Each row gets a rig of its own, so neither the documents nor the configuration nor the
  // deliveries of one row can reach the next.
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.query);
    SearchRig rig;
    ASSERT_TRUE(rig.addDocument("main.tex", c.text));
    GlobalSearchConfiguration configuration;
    configuration.caseSensitive = c.caseSensitive;
    // Case sensitivity travels in the configuration while the regex flag goes with the query, so
    // the configuration has to be in place before the search starts.
    rig.controller->setConfiguration(configuration);
    ASSERT_TRUE(rig.search(c.query, c.regex));
    EXPECT_EQ(rig.starts(), c.starts);
    std::vector<int64_t> lengths;
    if (auto outcome = rig.lastOutcome()) {
      outcome->foreach([&lengths](std::shared_ptr<GlobalSearchResult> const& result, uint64_t, uint64_t) {
        lengths.push_back(static_cast<int64_t>(result->range().length));
        // Returning true carries the walk on to the next result; false would end it there and
        // leave the lengths short.
        return true;
      });
    }
    EXPECT_EQ(lengths, c.lengths);
  }
}

TEST(GlobalSearchController, GroupsAndLinesOfARegularExpressionMatch) {
  SearchRig rig;
  ASSERT_TRUE(rig.addDocument("main.tex", "one\r\ntwo\rthree\n\\label{sec:a} x \\label{fig:b}"));
  ASSERT_TRUE(rig.search("\\\\label\\{(\\w+):(\\w+)\\}|(zzz)", true));
  std::vector<std::vector<std::string>> groups;
  std::vector<int64_t> lines;
  rig.lastOutcome()->foreach([&](std::shared_ptr<GlobalSearchResult> const& result, uint64_t, uint64_t) {
    std::vector<std::string> texts;
    for (auto const& group : result->groups()) {
      texts.push_back(group.getStdString());
    }
    groups.push_back(texts);
    lines.push_back(result->lineNumber());
    return true;
  });
  // A group that took no part gives an empty text; CR LF, CR and LF are one break each.
  EXPECT_EQ(groups, (std::vector<std::vector<std::string>>{{"sec", "a", ""}, {"fig", "b", ""}}));
  EXPECT_EQ(lines, (std::vector<int64_t>{4, 4}));
}

// An empty search text is settled inside startSearch itself: the display is cleared and told of
// completion before the call returns, and the generation stays 0 because no search was begun.
TEST(GlobalSearchController, EmptySearchTextClearsThePaneAndNeverAsksTheDelegate) {
  SearchRig rig;
  ASSERT_TRUE(rig.addDocument("main.tex", "text"));
  rig.controller->startSearch(GlobalSearchInput{});
  EXPECT_EQ(rig.display->clears, 1);
  EXPECT_EQ(rig.display->completions, 1);
  EXPECT_EQ(rig.delegate->listings, 0);
  EXPECT_EQ(rig.controller->generation(), 0);
  // A completion sent to the delegate would come through the main loop, so the loop is run for a
  // while before its absence is checked.
  test::runMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_EQ(rig.delegate->completions, 0);
  EXPECT_TRUE(rig.display->updates.empty());
}

// Gathers what is written to hxc::cerr (from any thread) while it lives.
class SearchCerrCapture {
public:
  // Members are initialised in the order of their declaration, so _captured is already built when
  // the stream is pointed at it. rdbuf returns the buffer it replaces, which is kept for the
  // destructor.
  SearchCerrCapture() : _previous(hxc::cerr.rdbuf(&_captured)) {}
  // The old buffer goes back before _captured is destroyed, since a destructor's body runs ahead
  // of its members' destruction; the stream never points at a dead buffer.
  ~SearchCerrCapture() { hxc::cerr.rdbuf(_previous); }
  std::string text() { return _captured.str(); }

private:
  std::stringbuf _captured;
  std::streambuf* _previous;
};

// The two outcomes differ in what the display gets. A lone anchor still delivers once, with no
// results, and then completes; an expression that does not compile delivers nothing, and only the
// completion is seen.
TEST(GlobalSearchController, AnchorAloneIsAbortedAndABrokenExpressionOnlyCompletes) {
  // Declared ahead of the rigs so that it outlives them all and one capture holds the messages of
  // the three searches.
  SearchCerrCapture capture;
  for (char const* anchor : {"^", "$"}) {
    SearchRig rig;
    ASSERT_TRUE(rig.addDocument("main.tex", "a\nb\n"));
    ASSERT_TRUE(rig.search(anchor, true));
    ASSERT_EQ(rig.display->updates.size(), 1u) << anchor;
    EXPECT_EQ(rig.lastOutcome()->numberOfSearchResults(), 0);
    EXPECT_EQ(rig.display->completions, 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return rig.delegate->completions == 1; }));
  }
  SearchRig rig;
  // The document holds the query literally, so a search that fell back to plain text would find a
  // match and show up as an update.
  ASSERT_TRUE(rig.addDocument("main.tex", "a(b"));
  ASSERT_TRUE(rig.search("a(b", true));
  EXPECT_TRUE(rig.display->updates.empty());
  ASSERT_TRUE(test::runMainLoopUntil([&] { return rig.delegate->completions == 1; }));
  std::string const logged = capture.text();
  EXPECT_NE(logged.find("aborting the regex search for \"^\""), std::string::npos) << logged;
  EXPECT_NE(logged.find("aborting the regex search for \"$\""), std::string::npos) << logged;
  EXPECT_NE(logged.find("Error in regex\n"), std::string::npos) << logged;
}

// Deliveries come when the count reaches a power of two. After 256 the next would be at 512, but
// the search stops at 501 of the 600 matches, so the last delivery carries 501.
TEST(GlobalSearchController, SixHundredMatchesStopAfterTheLimitWithGeometricDeliveries) {
  SearchRig rig;
  ASSERT_TRUE(rig.addDocument("a.tex", std::string(600, 'x')));
  ASSERT_TRUE(rig.addDocument("b.tex", "x"));
  ASSERT_TRUE(rig.search("x"));
  EXPECT_EQ(rig.display->deliveredCounts(), (std::vector<int64_t>{1, 2, 4, 8, 16, 32, 64, 128, 256, 501}));
  EXPECT_TRUE(rig.lastOutcome()->endedEarly());
  // The second document is never searched once the limit is hit.
  EXPECT_EQ(rig.lastOutcome()->resultSets().size(), 1u);
}

TEST(GlobalSearchController, DeliversAfterEveryDocumentAndFilesResultsByName) {
  SearchRig rig;
  ASSERT_TRUE(rig.addDocument("one/main.tex", "hit"));
  ASSERT_TRUE(rig.addDocument("two/main.tex", "hit hit"));
  ASSERT_TRUE(rig.addDocument("Beta.tex", "none"));
  ASSERT_TRUE(rig.addDocument("alpha.tex", "hit"));
  // Traced in order: result 1 delivers 1, the end of one/main.tex 1 again, result 2 delivers 2,
  // the end of two/main.tex 3, the end of Beta.tex 3 with nothing added, result 4 delivers 4, and
  // the end of alpha.tex 4.
  ASSERT_TRUE(rig.search("hit"));
  // Results 1, 2 (geometric), end of document one, 4 (geometric) and the end of each other one.
  EXPECT_EQ(rig.display->deliveredCounts(), (std::vector<int64_t>{1, 1, 2, 3, 3, 4, 4}));
  // Sets are keyed by display name, not by path: both main.tex files share one set, which keeps
  // the path of the first and holds 1 + 2 results. Beta.tex has no match and so no set, and
  // alpha.tex comes first although it was searched last.
  auto const sets = rig.lastOutcome()->resultSets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]->displayName().getStdString(), "alpha.tex");
  EXPECT_EQ(sets[1]->displayName().getStdString(), "main.tex");
  EXPECT_EQ(sets[1]->filePath().getStdString(), rig.folder.path("one/main.tex"));
  EXPECT_EQ(sets[1]->results().size(), 3u);
  EXPECT_FALSE(rig.lastOutcome()->endedEarly());
  ASSERT_TRUE(test::runMainLoopUntil([&] { return rig.delegate->completions == 1; }));
}

// With no document there is no end of a document to deliver at, so the display gets no update and
// the delegate still hears of the completion.
TEST(GlobalSearchController, WithoutDocumentsOnlyTheFinalDeliveryComes) {
  SearchRig rig;
  ASSERT_TRUE(rig.search("anything"));
  EXPECT_TRUE(rig.display->updates.empty());
  ASSERT_TRUE(test::runMainLoopUntil([&] { return rig.delegate->completions == 1; }));
}

TEST(GlobalSearchController, AStaleOperationDropsItsResultAndOnlyCompletes) {
  SearchRig rig;
  auto document = rig.addDocument("main.tex", "x x x");
  ASSERT_TRUE(document);
  rig.controller->startSearch(GlobalSearchInput{"zzz", false});
  // The first search must be over before the stale one starts; otherwise the count of 2 awaited
  // below could not be told apart from the two finishing in either order.
  ASSERT_TRUE(test::runMainLoopUntil([&] { return rig.display->completions == 1; }));
  // An operation of an older generation stops at its first result.
  rig.controller->startSearchOperationForInput(rig.controller->generation() - 1, GlobalSearchInput{"x", false},
                                               GlobalSearchConfiguration{},
                                               {GlobalSearchDocumentSnapshot::ofDocument(document)});
  ASSERT_TRUE(test::runMainLoopUntil([&] { return rig.display->completions == 2; }));
  // The single 0 is the first search's delivery at the end of its document, where "zzz" is not
  // found. The stale operation had three matches of "x" to report and adds no delivery.
  EXPECT_EQ(rig.display->deliveredCounts(), (std::vector<int64_t>{0}));
}

TEST(GlobalSearchController, NoDelegateOrDisplayMeansNoSearch) {
  auto controller = std::make_shared<GlobalSearchController>();
  auto display = std::make_shared<test::SearchTestDisplay>();
  // The controller gets a display but a null delegate. Unlike an empty search text, this does not
  // even complete on the display.
  controller->safeInit(nullptr, display);
  controller->startSearch(GlobalSearchInput{"x", false});
  test::runMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(display->completions, 0);
  EXPECT_TRUE(display->updates.empty());
}

TEST(GlobalSearchController, GroupReferencesInTheReplacement) {
  // groups[0] is what $1 stands for. References are expanded one after another from $1 upwards,
  // over text already expanded: "$1" with groups "$2" and "X" becomes "$2" and then "X". "$10" is
  // $1 followed by a 0, and a reference with no group, $0 among them, stays as written.
  struct Case {
    char const* replacement;
    std::vector<hxc::String> groups;
    char const* expected;
  } const cases[] = {
      {"[$1]", {"a", "b"}, "[a]"},
      {"$10", {"a", "b"}, "a0"},
      {"$10", {"a"}, "a0"},
      {"$1", {"$2", "X"}, "X"},
      {"$0 $3", {"a", "b"}, "$0 $3"},
      {"$1", {}, "$1"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(GlobalSearchController::replacementTextForGroups(c.replacement, c.groups).getStdString(), c.expected)
        << c.replacement;
  }
}

// The text of the rig's one document.
std::string searchRigText(SearchRig const& rig) {
  // Reads the model as it stands now, so edits and replacements made since the search are
  // included. The rig must hold at least one document.
  return rig.delegate->documents.front()->model()->contents().getStdString();
}

// The ticked state of each result of the last outcome, in the order the outcome walks them. A
// search must have delivered before this is called, as the outcome is used unchecked.
std::vector<bool> searchRigTicks(SearchRig const& rig) {
  std::vector<bool> ticks;
  rig.lastOutcome()->foreach([&ticks](std::shared_ptr<GlobalSearchResult> const& result, uint64_t, uint64_t) {
    ticks.push_back(result->ticked());
    return true;
  });
  return ticks;
}

// For "a1", $1 is "a" and $2 is "1", so "<$2$1$1>" gives "<1aa>". Each replacement turns 2
// characters into 5, so "b2", found at 3, lies at 6 when its turn comes; replacing at the ranges
// of the search would damage the text.
TEST(GlobalSearchController, ReplaceAllFollowsEditsAndExpandsGroups) {
  for (auto answer : {SearchTestDelegate::Answer::Replace, SearchTestDelegate::Answer::Later}) {
    SearchRig rig;
    ASSERT_TRUE(rig.addDocument("main.tex", "a1 b2\nc3"));
    rig.delegate->answer = answer;
    ASSERT_TRUE(rig.search("([a-z])(\\d)", true));
    int calls = 0;
    bool final = false;
    rig.controller->replaceResultsWithCompletion(rig.lastOutcome(), "<$2$1$1>", [&](bool success) {
      ++calls;
      final = success;
    });
    // The completion may come after the call has returned when the delegate answers later, so the
    // main loop is run until it arrives.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return calls == 1; }));
    EXPECT_TRUE(final);
    EXPECT_EQ(searchRigText(rig), "<1aa> <2bb>\n<3cc>");
    EXPECT_EQ(searchRigTicks(rig), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(rig.delegate->replacements, (std::vector<std::string>{"<1aa>", "<2bb>", "<3cc>"}));
  }
}

TEST(GlobalSearchController, ReplaceAllWithOneMatchReplacedBeforeSkipsItAndReportsFalse) {
  SearchRig rig;
  ASSERT_TRUE(rig.addDocument("main.tex", "ab ab ab"));
  ASSERT_TRUE(rig.search("ab"));
  std::shared_ptr<GlobalSearchResult> second;
  rig.lastOutcome()->foreach([&second](std::shared_ptr<GlobalSearchResult> const& result, uint64_t, uint64_t index) {
    second = result;
    // Goes on after index 0 and stops at index 1, which leaves the middle one of the three matches
    // in second.
    return index < 1;
  });
  bool single = false;
  rig.controller->replaceWithCompletion(second, "X", [&single](bool replaced) { single = replaced; });
  EXPECT_TRUE(single);
  EXPECT_EQ(searchRigText(rig), "ab X ab");
  // Replacing it again is refused without asking the delegate.
  single = true;
  rig.controller->replaceWithCompletion(second, "Y", [&single](bool replaced) { single = replaced; });
  EXPECT_FALSE(single);
  EXPECT_EQ(rig.delegate->replacements.size(), 1u);

  bool final = true;
  int calls = 0;
  rig.controller->replaceResultsWithCompletion(rig.lastOutcome(), "cd", [&](bool success) {
    ++calls;
    final = success;
  });
  EXPECT_EQ(calls, 1);
  // False although every result ends up ticked: success means that this call replaced them all,
  // and the match turned into "X" earlier was skipped.
  EXPECT_FALSE(final);
  EXPECT_EQ(searchRigText(rig), "cd X cd");
  EXPECT_EQ(searchRigTicks(rig), (std::vector<bool>{true, true, true}));
}

TEST(GlobalSearchController, ReplaceAllPassesRefusalsAndFinishesWhenAnswersNeverCome) {
  for (auto failing : {SearchTestDelegate::Answer::Refuse, SearchTestDelegate::Answer::Drop}) {
    SearchRig rig;
    ASSERT_TRUE(rig.addDocument("main.tex", "ab ab ab"));
    ASSERT_TRUE(rig.search("ab"));
    // The middle match cannot be replaced (refused, or its document cannot be shown and the
    // delegate never answers).
    rig.delegate->policy = [failing, turn = 0](GlobalSearchResult const&) mutable {
      return ++turn == 2 ? failing : SearchTestDelegate::Answer::Replace;
    };
    int calls = 0;
    bool final = true;
    rig.controller->replaceResultsWithCompletion(rig.lastOutcome(), "xyz", [&](bool success) {
      ++calls;
      final = success;
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return calls == 1; }));
    EXPECT_FALSE(final);
    EXPECT_EQ(searchRigText(rig), "xyz ab xyz");
    EXPECT_EQ(searchRigTicks(rig), (std::vector<bool>{true, false, true}));
    // Time for a second completion to show itself, since the wait above ends at the first.
    test::runMainLoopFor(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 1);
  }
}

TEST(GlobalSearchController, ReplaceRefusesAMatchEditedSinceTheSearch) {
  SearchRig rig;
  auto document = rig.addDocument("main.tex", "Foo and foo");
  ASSERT_TRUE(document);
  ASSERT_TRUE(rig.search("foo"));
  // Case only: still the same match for a search that ignores case.
  document->model()->replaceCharactersInRangeWithString(hxc::Range(0, 3), "FOO");
  // Both edits keep the length at 3, so the matches stay at 0 and 8 and only their text tells
  // whether they still hold: "FOO" equals "foo" without case and is replaced, "bar" does not and
  // is left, which makes the whole answer false.
  document->model()->replaceCharactersInRangeWithString(hxc::Range(8, 3), "bar");
  bool final = true;
  rig.controller->replaceResultsWithCompletion(rig.lastOutcome(), "baz", [&final](bool success) { final = success; });
  EXPECT_FALSE(final);
  EXPECT_EQ(searchRigText(rig), "baz and bar");
}

TEST(GlobalSearchController, ReplaceWithTheDelegateGoneAnswersFalse) {
  SearchRig rig;
  ASSERT_TRUE(rig.addDocument("main.tex", "ab"));
  ASSERT_TRUE(rig.search("ab"));
  auto outcome = rig.lastOutcome();
  // The search's own thread may hold the delegate a moment after it reported the end.
  std::weak_ptr<SearchTestDelegate> const gone = rig.delegate;
  rig.delegate.reset();
  // The replacement must not start while another owner keeps the delegate alive, or it would be
  // answered as usual. The weak pointer watches for the last owner to let go without being one
  // itself.
  ASSERT_TRUE(test::runMainLoopUntil([&gone] { return gone.expired(); }));
  bool final = true;
  rig.controller->replaceResultsWithCompletion(outcome, "x", [&final](bool success) { final = success; });
  EXPECT_FALSE(final);
}

} // namespace
} // namespace zd
