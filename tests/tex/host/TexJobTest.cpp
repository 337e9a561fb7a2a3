/*
 * Checks what a TexJob keeps from init, what a further pass takes over from the job that made it,
 * and what a TexResult holds before and after a partial is set. A nullptr from init means success,
 * so the tests assert that before they read the object.
 */
#include "tex/host/TexJob.h"
#include "tex/host/TexResult.h"

#include <gtest/gtest.h>

#include "tex/nodes/NodeDocument.h"
#include "tex/nodes/NodeDocumentPartial.h"

namespace hxt {
namespace {

TEST(TexJob, OnlyFlagEightSwitchesOnDebugAndStatistics) {
  struct Case {
    TexJob::ModeFlags flags;
    bool on;
  } const cases[] = {{0, false}, {1, false}, {2, false}, {4, false}, {16, false}, {8, true}, {8 | 1 | 16, true}};
  // The case 8 | 1 | 16 shows that other bits do not mask flag 8, and modeFlags must give back the
  // whole value. Extended mode is on whatever the flags, even for 0.
  for (auto const& c : cases) {
    TexJob job;
    ASSERT_EQ(job.init("/p/main.tex", c.flags, 0, {}, nullptr), nullptr);
    EXPECT_EQ(job.debugMode(), c.on) << c.flags;
    EXPECT_EQ(job.statsMode(), c.on) << c.flags;
    EXPECT_TRUE(job.extendedMode()) << c.flags;
    EXPECT_EQ(job.modeFlags(), c.flags);
  }
}

TEST(TexJob, KeepsThePathItsLastComponentThePointsAndTheRevision) {
  // Kept apart from the job, so that it can still serve as the expected value after the job is
  // handed its own set.
  std::set<StoppingPoint> points{{4, "/p/ch 1/intro.tex", StoppingPoint::kLine, StoppingPoint::kSnapshot},
                                 {2, "", StoppingPoint::kPage, StoppingPoint::kEnd}};
  auto job = std::make_shared<TexJob>();
  // The directory holds a space and a non-ASCII letter: the path must come back unchanged, and the
  // name is what follows the last slash.
  ASSERT_EQ(job->init("/Users/ann/thesis é/main.tex", 0, 42, points, nullptr), nullptr);
  EXPECT_STREQ(job->filePath(), "/Users/ann/thesis é/main.tex");
  EXPECT_STREQ(job->fileName(), "main.tex");
  EXPECT_EQ(job->documentRevision(), 42u);
  EXPECT_EQ(job->stoppingPoints(), points);
  EXPECT_EQ(job->startingState(), nullptr);

  // Handing a job its own set (as a re-init does) must not clear it.
  ASSERT_EQ(job->init("/q/r.tex", 0, 43, job->stoppingPoints(), nullptr), nullptr);
  EXPECT_EQ(job->stoppingPoints(), points);
  EXPECT_STREQ(job->fileName(), "r.tex");
}

// Regression: a further pass dropped the page bound, so the second pass of a run that looped
// shipping pages had none.
TEST(TexJob, AFurtherPassKeepsEveryBoundAndTheStopRequest) {
  auto job = std::make_shared<TexJob>();
  ASSERT_EQ(job->init("/p/main.tex", 0, 7, {}, nullptr), nullptr);
  job->setStallStepLimit(1234);
  // Sets the page, error and transcript limits compared below. The stall limit set just before
  // must survive this call as well as the further pass.
  job->setDocumentRunBounds();
  auto const pass = job->furtherPass();
  EXPECT_EQ(pass->jobId(), job->jobId());
  EXPECT_EQ(pass->stallStepLimit(), 1234u);
  EXPECT_EQ(pass->pageLimit(), TexJob::kDocumentPageLimit);
  EXPECT_EQ(pass->errorLimit(), TexJob::kDocumentErrorLimit);
  EXPECT_EQ(pass->transcriptLimit(), TexJob::kDocumentTranscriptLimit);
  // The request comes after the pass was made, so a flag merely copied at that time would still
  // read false: job and pass have to share it.
  job->requestStop();
  EXPECT_TRUE(pass->stopRequested());
}

TEST(TexResult, StartsAsAFailedRunWithNothingInIt) {
  TexResult result;
  // Starting at 1 makes a result that is never filled in count as failed.
  EXPECT_EQ(result.resultCode, 1);
  EXPECT_TRUE(result.alternativeStopPoints.empty());
  EXPECT_TRUE(result.issues.empty());
  EXPECT_TRUE(result.failedSearchPaths.empty());
  EXPECT_TRUE(result.savedStates.empty());
  EXPECT_EQ(result.job, nullptr);
  EXPECT_EQ(result.partial, nullptr);
  EXPECT_EQ(result.fileAccessSet, nullptr);
}

TEST(TexResult, CreateDocumentHoldsThePartialsPagesAndPhantomPage) {
  TexResult result;
  EXPECT_TRUE(result.createDocument()->pages().empty()); // no partial

  auto empty = std::make_shared<NodeDocumentPartial>();
  ASSERT_EQ(empty->safeInit(0, {}, 5, {}, true), nullptr);
  // A partial without pages gives an empty document, just as no partial does.
  result.partial = empty;
  EXPECT_TRUE(result.createDocument()->pages().empty());

  // A run that a stopping point ended early gets one phantom page after its shipped pages.
  result.partial = empty->partialByAppendingPhantomPage();
  // The partial had no shipped pages, so the one page counted here is the phantom page.
  EXPECT_EQ(result.createDocument()->pages().size(), 1u);
}

} // namespace
} // namespace hxt
