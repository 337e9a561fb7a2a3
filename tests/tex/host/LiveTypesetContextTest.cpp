// The live typesetting context on its own: which job it issues for a workspace snapshot (starting
// state, requested points), how results are merged and which states it keeps, drops, thins out
// and gives back; results are made by hand here (whole runs are in LiveTypesettingTest).
#include "tex/host/LiveTypesetContext.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/core/Data.h"
#include "tex/host/SavedState.h"
#include "tex/host/TexResult.h"
#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/NodeDocumentPartial.h"
#include "tex/nodes/PageNode.h"

namespace hxt {
namespace {

constexpr char kMain[] = "/p/main.tex";

StoppingPoint linePoint(uint64_t line, hxc::String path = kMain,
                        StoppingPoint::Action action = StoppingPoint::kSnapshot) {
  return StoppingPoint(line, std::move(path), StoppingPoint::kLine, action);
}

StoppingPoint pagePoint(uint64_t page) {
  return StoppingPoint(page, kMain, StoppingPoint::kPage, StoppingPoint::kEnd);
}

std::shared_ptr<SavedState> stateAt(StoppingPoint const& point) {
  auto state = SavedState::getBlankState();
  state->_stoppingPoint = point;
  state->_data->appendBytes("image", 5);
  return state;
}

std::shared_ptr<NodeDocumentPartial> partial(uint64_t first, size_t pages, uint64_t revision,
                                             bool ranToEnd) {
  std::vector<std::shared_ptr<PageNode>> list;
  for (size_t index = 0; index < pages; ++index) {
    list.push_back(std::make_shared<PageNode>());
  }
  auto made = std::make_shared<NodeDocumentPartial>();
  EXPECT_EQ(made->safeInit(first, std::move(list), revision, {}, ranToEnd), nullptr);
  return made;
}

// A result for the job with the given pages and new states.
TexResult resultFor(std::shared_ptr<TexJob> job, std::shared_ptr<NodeDocumentPartial> pages,
                    std::vector<std::shared_ptr<SavedState>> const& states = {}, int32_t code = 0) {
  TexResult result;
  result.job = std::move(job);
  result.partial = std::move(pages);
  result.resultCode = code;
  for (auto const& state : states) {
    result.savedStates[state->_stoppingPoint] = state;
  }
  return result;
}

LiveTypesetWorkspaceSnapshot snapshot(int64_t line, uint64_t revision = 2,
                                      hxc::Range visible = hxc::Range(0, 1)) {
  return LiveTypesetWorkspaceSnapshot{visible, revision, kMain, line};
}

std::shared_ptr<LiveTypesetContext> makeContext() {
  auto context = std::make_shared<LiveTypesetContext>();
  EXPECT_EQ(context->safeInit(0), nullptr);
  context->updatePath(kMain);
  return context;
}

// A context with a document of `pages` pages at revision 1 and states at the given lines.
std::shared_ptr<LiveTypesetContext> contextWithStates(std::vector<uint64_t> const& lines,
                                                      size_t pages = 5) {
  auto context = makeContext();
  auto [job, error] = context->jobForSnapshot(snapshot(1, 1));
  std::vector<std::shared_ptr<SavedState>> states;
  for (uint64_t line : lines) {
    states.push_back(stateAt(linePoint(line)));
  }
  EXPECT_TRUE(context->updateFromResult(resultFor(job, partial(0, pages, 1, true), states), false));
  return context;
}

TEST(LiveTypesetContext, FreshContextHoldsNothingAndTheFirstJobRunsToTheEnd) {
  auto context = makeContext();
  EXPECT_EQ(context->document(), nullptr);
  EXPECT_TRUE(context->completeDocument());
  struct Case {
    int64_t line;
    std::set<StoppingPoint> points;
  };
  for (Case const& c : {Case{0, {linePoint(0)}}, Case{1, {linePoint(0)}},
                        Case{30, {linePoint(0), linePoint(29)}}}) {
    auto [job, error] = context->jobForSnapshot(snapshot(c.line));
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(job->stoppingPoints(), c.points) << c.line;
    EXPECT_EQ(job->startingState(), nullptr);
    EXPECT_EQ(std::string(job->filePath()), kMain);
  }
}

TEST(LiveTypesetContext, JobStartsFromTheClosestStateOfTheFileAndEndsAfterTheVisiblePages) {
  auto context = contextWithStates({10, 40});
  // States of other files and of pages are never starting states.
  context->storeSavedState(stateAt(linePoint(44, "/p/other.tex")));
  context->storeSavedState(stateAt(StoppingPoint(3, kMain, StoppingPoint::kPage, StoppingPoint::kSnapshot)));
  struct Case {
    int64_t line;
    uint64_t startLine;
    std::set<StoppingPoint> points;
  };
  for (Case const& c : {Case{41, 40, {pagePoint(3)}}, Case{45, 40, {linePoint(44), pagePoint(3)}},
                        Case{20, 10, {linePoint(19), pagePoint(3)}}}) {
    auto [job, error] = context->jobForSnapshot(snapshot(c.line, 2, hxc::Range(2, 2)));
    ASSERT_NE(job, nullptr) << c.line;
    ASSERT_NE(job->startingState(), nullptr);
    EXPECT_EQ(job->startingState()->_stoppingPoint.line, c.startLine);
    EXPECT_EQ(job->stoppingPoints(), c.points) << c.line;
  }
  // Before every state: from the start, with snapshots at line 0 and the edit line.
  auto [early, error] = context->jobForSnapshot(snapshot(5, 2, hxc::Range(0, 1)));
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(early->startingState(), nullptr);
  EXPECT_EQ(early->stoppingPoints(), (std::set<StoppingPoint>{linePoint(0), linePoint(4), pagePoint(0)}));
}

// A run stops after the last page in view; when that is the document's last page (a blank page a
// stopped run left after it not counted), after the page past it, which only an edit that made
// the document longer brings: a one-page document is not given the blank page a stopped run
// appends.
//
// Regression: every edit of a one-page document in view stopped the run after its page, and the
// blank page after it made the pager read "Page 1 of 2" until the next catch-up.
TEST(LiveTypesetContext, ARunThatReachesTheLastPageInViewStopsOnlyPastIt) {
  struct Case {
    char const* name;
    size_t pages;
    bool blankAfter; // the document ends with the blank page of a stopped run
    hxc::Range visible;
    uint64_t stopPage;
  };
  for (Case const& c : {Case{"one page", 1, false, hxc::Range(0, 1), 1},
                        Case{"one page and the blank after it", 1, true, hxc::Range(0, 1), 1},
                        Case{"the last two of five", 5, false, hxc::Range(3, 2), 5},
                        Case{"two in the middle of five", 5, false, hxc::Range(2, 2), 3},
                        Case{"the first of five", 5, false, hxc::Range(0, 1), 0}}) {
    SCOPED_TRACE(c.name);
    auto context = makeContext();
    auto [first, error] = context->jobForSnapshot(snapshot(1, 1));
    auto pages = partial(0, c.pages, 1, !c.blankAfter);
    ASSERT_TRUE(context->updateFromResult(
        resultFor(first, c.blankAfter ? pages->partialByAppendingPhantomPage() : pages, {stateAt(linePoint(0))}),
        false));
    ASSERT_EQ(context->document()->pages().size(), c.pages + (c.blankAfter ? 1 : 0));
    auto [job, jobError] = context->jobForSnapshot(snapshot(3, 2, c.visible));
    ASSERT_NE(job, nullptr);
    std::vector<uint64_t> stops;
    for (StoppingPoint const& point : job->stoppingPoints()) {
      if (point.type == StoppingPoint::kPage) {
        EXPECT_EQ(point, pagePoint(point.line));
        stops.push_back(point.line);
      }
    }
    EXPECT_EQ(stops, std::vector<uint64_t>{c.stopPage});
  }
}

TEST(LiveTypesetContext, NoJobWhileTheVisiblePagesAreUpToDate) {
  auto context = contextWithStates({}, 5);
  struct Case {
    hxc::Range visible;
    uint64_t revision;
    bool job;
  };
  for (Case const& c : {Case{hxc::Range(0, 0), 9, false}, Case{hxc::Range(0, 5), 1, false},
                        Case{hxc::Range(3, 3), 1, true}, // page 5 is missing
                        Case{hxc::Range(4, 1), 2, true}}) {
    auto [job, error] = context->jobForSnapshot(snapshot(3, c.revision, c.visible));
    EXPECT_EQ(job != nullptr, c.job) << c.visible.location << "+" << c.visible.length;
    EXPECT_EQ(error, nullptr);
  }
}

// An edit on a page after the one shown first: the run from the state before the edit ships
// from its own page on, and the page shown above it, older but before that state, asks for no
// run again (each such run was repeated until a catch-up).
TEST(LiveTypesetContext, PagesBeforeTheStartingStatesPageAskForNoFurtherRun) {
  auto context = contextWithStates({10}, 5);
  auto [job, error] = context->jobForSnapshot(snapshot(20, 2, hxc::Range(1, 2)));
  ASSERT_NE(job, nullptr);
  ASSERT_NE(job->startingState(), nullptr);
  ASSERT_TRUE(context->updateFromResult(resultFor(job, partial(2, 3, 2, true)), false));
  ASSERT_EQ(context->document()->pageRevisions(), (std::vector<uint64_t>{1, 1, 2, 2, 2}));
  struct Case {
    int64_t line;
    uint64_t revision;
    hxc::Range visible;
    bool job;
  };
  for (Case const& c : {Case{20, 2, hxc::Range(1, 2), false}, Case{21, 2, hxc::Range(0, 3), false},
                        Case{20, 3, hxc::Range(1, 2), true},   // the edit's page is older now
                        Case{5, 2, hxc::Range(1, 2), true}}) { // from the start: page 1 can change
    auto [again, againError] = context->jobForSnapshot(snapshot(c.line, c.revision, c.visible));
    EXPECT_EQ(again != nullptr, c.job) << c.line << " at revision " << c.revision;
    EXPECT_EQ(againError, nullptr);
    if (again) {
      context->cancelJob(again->jobId());
    }
  }
}

TEST(LiveTypesetContext, FailedRunStopsJobsForItsRevisionUntilAnEdit) {
  auto context = makeContext();
  auto [job, error] = context->jobForSnapshot(snapshot(3, 7));
  ASSERT_TRUE(context->updateFromResult(resultFor(job, partial(0, 1, 7, false), {}, 1), false));
  EXPECT_TRUE(context->completeDocument());
  EXPECT_EQ(context->jobForSnapshot(snapshot(3, 7, hxc::Range(0, 3))).first, nullptr);
  EXPECT_NE(context->jobForSnapshot(snapshot(3, 8, hxc::Range(0, 3))).first, nullptr);
  context->didEdit(2, kMain);
  EXPECT_NE(context->jobForSnapshot(snapshot(3, 7, hxc::Range(0, 3))).first, nullptr);
}

TEST(LiveTypesetContext, ReplacementPointsAreAskedForTogetherWithTheirPoints) {
  auto context = makeContext();
  auto [first, error] = context->jobForSnapshot(snapshot(30));
  TexResult result = resultFor(first, partial(0, 3, 2, false));
  result.alternativeStopPoints[linePoint(29)] = linePoint(27);
  ASSERT_TRUE(context->updateFromResult(result, false));
  EXPECT_FALSE(context->completeDocument()); // stopped after the visible pages
  auto [job, jobError] = context->jobForSnapshot(snapshot(30, 3, hxc::Range(0, 2)));
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->stoppingPoints(), (std::set<StoppingPoint>{linePoint(0), linePoint(27), linePoint(29),
                                                            pagePoint(1)}));
}

TEST(LiveTypesetContext, ThinningKeepsOneStatePerBandOfDistances) {
  std::vector<uint64_t> lines;
  for (uint64_t line = 0; line <= 120; ++line) {
    lines.push_back(line);
  }
  std::set<uint64_t> const dropped = LiveTypesetContext::calculateStopPointsToDrop(lines, 100);
  std::vector<uint64_t> kept;
  for (uint64_t line : lines) {
    if (dropped.count(line) == 0) {
      kept.push_back(line);
    }
  }
  EXPECT_EQ(kept, (std::vector<uint64_t>{0, 64, 80, 88, 96, 98, 99}));
  EXPECT_EQ(LiveTypesetContext::calculateStopPointsToDrop({0, 1, 2}, 0), (std::set<uint64_t>{0, 1, 2}));
  EXPECT_TRUE(LiveTypesetContext::calculateStopPointsToDrop({0}, 1).empty());
}

TEST(LiveTypesetContext, EditDropsStatesOfOtherFilesPagesAndAfterTheEditAndThinsTheRest) {
  std::vector<uint64_t> lines;
  for (uint64_t line = 0; line <= 120; ++line) {
    lines.push_back(line);
  }
  auto context = contextWithStates(lines);
  context->storeSavedState(stateAt(linePoint(5, "/p/other.tex")));
  context->storeSavedState(stateAt(StoppingPoint(2, kMain, StoppingPoint::kPage, StoppingPoint::kSnapshot)));
  context->didEdit(100, kMain);
  std::vector<uint64_t> kept;
  for (auto const& [point, state] : context->savedStates()) {
    EXPECT_EQ(point.type, StoppingPoint::kLine);
    EXPECT_EQ(point.path, hxc::String(kMain));
    kept.push_back(point.line);
  }
  EXPECT_EQ(kept, (std::vector<uint64_t>{0, 64, 80, 88, 96, 98, 99}));
  context->didEdit(0, kMain);
  EXPECT_TRUE(context->savedStates().empty());
}

TEST(LiveTypesetContext, EditsDuringARunDropTheRunsLaterStates) {
  struct Case {
    char const* editPath;
    uint64_t editLine;
    std::vector<uint64_t> stored;
  };
  for (Case const& c : {Case{kMain, 20, {5, 19}}, Case{"/p/other.tex", 20, {}}}) {
    auto context = makeContext();
    auto [job, error] = context->jobForSnapshot(snapshot(30));
    context->didEdit(c.editLine, c.editPath);
    auto result = resultFor(job, partial(0, 2, 2, true),
                            {stateAt(linePoint(5)), stateAt(linePoint(19)), stateAt(linePoint(20)),
                             stateAt(linePoint(29))});
    ASSERT_TRUE(context->updateFromResult(result, false));
    std::vector<uint64_t> stored;
    for (auto const& [point, state] : context->savedStates()) {
      stored.push_back(point.line);
    }
    EXPECT_EQ(stored, c.stored) << c.editPath;
  }
}

TEST(LiveTypesetContext, FailedAndCatchupResultsKeepNoStates) {
  auto context = contextWithStates({4, 8});
  auto [job, error] = context->jobForSnapshot(snapshot(12, 2, hxc::Range(0, 9)));
  ASSERT_TRUE(context->updateFromResult(resultFor(job, partial(0, 1, 2, false), {stateAt(linePoint(11))}, 1),
                                        false));
  EXPECT_EQ(context->savedStates().size(), 2u);
  auto [catchup, catchupError] = context->catchupJob(snapshot(12, 3));
  ASSERT_NE(catchup, nullptr);
  EXPECT_TRUE(catchup->stoppingPoints().empty());
  EXPECT_EQ(catchup->startingState(), nullptr);
  EXPECT_TRUE(context->runningJobs().empty());
  TexResult result = resultFor(catchup, partial(0, 4, 3, true));
  ASSERT_TRUE(context->updateFromResult(result, true));
  EXPECT_TRUE(context->savedStates().empty());
  EXPECT_TRUE(context->alternativeStopPoints().empty());
  EXPECT_EQ(context->document()->pageRevisions(), (std::vector<uint64_t>{3, 3, 3, 3}));
}

// With the file's line count known, runs also snapshot a power-of-two grid: 16 lines at most
// (32 apart at the least), the lines after the run's start; a catch-up asks for the whole grid
// and its states replace the old ones.
TEST(LiveTypesetContext, SpreadSnapshotsCoverTheFileOnAPowerOfTwoGrid) {
  struct GridCase {
    uint64_t lineCount;
    uint64_t after;
    std::vector<uint64_t> lines;
  };
  for (GridCase const& c : {GridCase{0, 0, {}}, GridCase{20, 0, {}}, GridCase{100, 0, {32, 64, 96}},
                            GridCase{100, 40, {64, 96}}, GridCase{100, 96, {}},
                            GridCase{2013, 0, {128, 256, 384, 512, 640, 768, 896, 1024, 1152, 1280, 1408,
                                               1536, 1664, 1792, 1920}}}) {
    EXPECT_EQ(LiveTypesetContext::spreadSnapshotLines(c.lineCount, c.after), c.lines)
        << c.lineCount << " after " << c.after;
  }
  // The first run (to the end) and a run from a state ask for the grid lines past their start.
  auto context = makeContext();
  LiveTypesetWorkspaceSnapshot first = snapshot(50, 1);
  first.lineCount = 100;
  auto [job, error] = context->jobForSnapshot(first);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->stoppingPoints(),
            (std::set<StoppingPoint>{linePoint(0), linePoint(32), linePoint(49), linePoint(64), linePoint(96)}));
  ASSERT_TRUE(context->updateFromResult(
      resultFor(job, partial(0, 5, 1, true), {stateAt(linePoint(0)), stateAt(linePoint(32)), stateAt(linePoint(49))}),
      false));
  context->didEdit(70, kMain);
  LiveTypesetWorkspaceSnapshot later = snapshot(71, 2, hxc::Range(2, 2));
  later.lineCount = 100;
  auto [live, liveError] = context->jobForSnapshot(later);
  ASSERT_NE(live, nullptr);
  ASSERT_NE(live->startingState(), nullptr);
  EXPECT_EQ(live->startingState()->_stoppingPoint.line, 32u); // the thinning dropped line 49
  EXPECT_EQ(live->stoppingPoints(), (std::set<StoppingPoint>{linePoint(64), linePoint(70), linePoint(96), pagePoint(3)}));
  ASSERT_TRUE(context->updateFromResult(resultFor(live, partial(2, 2, 2, false), {stateAt(linePoint(64))}), false));
  auto [catchup, catchupError] = context->catchupJob(later);
  ASSERT_NE(catchup, nullptr);
  EXPECT_EQ(catchup->stoppingPoints(), (std::set<StoppingPoint>{linePoint(32), linePoint(64), linePoint(96)}));
  std::vector<std::shared_ptr<SavedState>> const spread{stateAt(linePoint(32)), stateAt(linePoint(64)),
                                                        stateAt(linePoint(96))};
  ASSERT_TRUE(context->updateFromResult(resultFor(catchup, partial(0, 5, 3, true), spread), true));
  std::vector<uint64_t> kept;
  for (auto const& [point, state] : context->savedStates()) {
    kept.push_back(point.line);
  }
  EXPECT_EQ(kept, (std::vector<uint64_t>{32, 64, 96}));
}

TEST(LiveTypesetContext, NewerStateReplacesTheOlderAtTheSamePoint) {
  auto context = contextWithStates({7});
  std::shared_ptr<SavedState> const older = context->savedStates().begin()->second;
  auto [job, error] = context->jobForSnapshot(snapshot(20, 2, hxc::Range(0, 9)));
  auto newer = stateAt(linePoint(7));
  ASSERT_TRUE(context->updateFromResult(resultFor(job, partial(0, 1, 2, false), {newer}), false));
  EXPECT_EQ(context->savedStates().at(linePoint(7)), newer);
  context->storeSavedState(newer); // the same state again: nothing changes
  EXPECT_EQ(context->savedStates().size(), 1u);
  EXPECT_NE(older, newer);
}

// Fault guarded: a state dropped while a running job started from it went to the pool at once,
// and the next snapshot overwrote the image the job was reading. It is given back only when the
// job's result has been merged, and its id stays in use until then.
TEST(LiveTypesetContext, StateOfARunningJobIsGivenBackOnlyAfterItsMerge) {
  auto context = contextWithStates({10});
  auto [job, error] = context->jobForSnapshot(snapshot(30, 2, hxc::Range(0, 9)));
  std::shared_ptr<SavedState> const starting = job->startingState();
  ASSERT_NE(starting, nullptr);
  uint64_t const startingId = starting->stateId();
  context->didEdit(5, kMain); // drops the state at line 10
  EXPECT_TRUE(context->savedStates().empty());
  EXPECT_EQ(context->saveStateIdsInUse(), std::set<uint64_t>{startingId});
  ASSERT_TRUE(context->runningJobs().begin()->second.recycleStartingState);
  // No blank state handed out now may be the one the job reads.
  std::vector<std::shared_ptr<SavedState>> blanks;
  for (size_t index = 0; index <= SavedState::kMaximumPooledStates; ++index) {
    blanks.push_back(SavedState::getBlankState());
    EXPECT_NE(blanks.back(), starting);
  }
  EXPECT_EQ(starting->_data->size(), 5u);
  ASSERT_TRUE(context->updateFromResult(resultFor(job, partial(0, 1, 2, false)), false));
  EXPECT_TRUE(context->saveStateIdsInUse().empty());
}

// Fault guarded: running jobs were known by the job's address, which a freed job passes on to
// the next one, so a late result could be merged as another job's. Jobs are known by their own
// ids: a cancelled job is forgotten at once and its late result is ignored, as is any result
// for a job the context did not issue.
TEST(LiveTypesetContext, CancelledJobIsForgottenAndItsLateResultIgnored) {
  auto context = contextWithStates({10}, 3);
  auto [job, error] = context->jobForSnapshot(snapshot(30, 2, hxc::Range(0, 9)));
  ASSERT_NE(job, nullptr);
  auto [other, otherError] = context->jobForSnapshot(snapshot(30, 2, hxc::Range(0, 9)));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(job->jobId(), other->jobId());
  EXPECT_EQ(context->runningJobs().size(), 2u);
  context->cancelJob(job->jobId());
  EXPECT_EQ(context->runningJobs().size(), 1u);
  std::shared_ptr<NodeDocument> const before = context->document();
  EXPECT_FALSE(context->updateFromResult(resultFor(job, partial(0, 9, 2, true), {stateAt(linePoint(20))}),
                                         false));
  EXPECT_EQ(context->document(), before);
  EXPECT_EQ(context->savedStates().size(), 1u);
  // A job the context never issued, and a catch-up job cancelled before its result.
  auto stranger = std::make_shared<TexJob>();
  ASSERT_EQ(stranger->init(kMain, 0, 2, {}, nullptr), nullptr);
  EXPECT_FALSE(context->updateFromResult(resultFor(stranger, partial(0, 9, 2, true)), false));
  auto [catchup, catchupError] = context->catchupJob(snapshot(30, 2));
  context->cancelJob(catchup->jobId());
  EXPECT_FALSE(context->updateFromResult(resultFor(catchup, partial(0, 9, 2, true)), true));
  EXPECT_EQ(context->document(), before);
  // The other job is still known and merges.
  EXPECT_TRUE(context->updateFromResult(resultFor(other, partial(0, 9, 2, true)), false));
  EXPECT_EQ(context->document()->pages().size(), 9u);
  EXPECT_TRUE(context->runningJobs().empty());
}

TEST(LiveTypesetContext, EnvironmentChangeForgetsDocumentAndStates) {
  auto context = contextWithStates({3, 9});
  context->environmentChanged();
  EXPECT_EQ(context->document(), nullptr);
  EXPECT_TRUE(context->savedStates().empty());
  EXPECT_TRUE(context->saveStateIdsInUse().empty());
}

} // namespace
} // namespace hxt
