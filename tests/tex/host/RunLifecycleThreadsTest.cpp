// Aborting a run from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "tests/tex/engine/EngineRunSupport.h"

namespace hxt {
namespace {

// An endless macro loop ends only through the abort request, with result code 1, and the engine
// leaves the transcript as it was (no closing lines).
TEST(RunLifecycleThreads, AbortFromAnotherThreadEndsAnEndlessRun) {
  test::EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  std::atomic<bool> done{false};
  std::thread aborter([&] {
    // The run's preparation clears a request that comes before it, so keep asking.
    while (!done.load()) {
      runner.core->abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto outcome = runner.run("\\catcode`\\{=1 \\catcode`\\}=2 \\def\\a{\\relax\\a}\\a\n");
  done.store(true);
  aborter.join();
  EXPECT_EQ(outcome.result->resultCode, 1);
  EXPECT_EQ(outcome.log.find("No pages of output."), std::string::npos) << outcome.log;
  // The partial does not count as complete, and no phantom page is added after an abort.
  ASSERT_NE(outcome.result->partial, nullptr);
}

// A math character whose active meaning is the same character never ends a subformula's scan
// (as in TeX); the abort request still ends the run.
TEST(RunLifecycleThreads, AbortEndsAnEndlessActiveMathCharacter) {
  test::EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  std::atomic<bool> done{false};
  std::thread aborter([&] {
    // Late enough for the run to be inside the scan; a run that is not there yet ends at its
    // next turn all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    while (!done.load()) {
      runner.core->abort();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto outcome = runner.run("\\catcode`\\{=1 \\catcode`\\}=2 \\catcode`\\$=3 \\catcode`\\^=7 "
                            "\\let\\ychar=Y {\\catcode`Y=13 \\global\\let Y=\\ychar}"
                            "\\mathcode`Y=\"8000 \\setbox0\\hbox{$x^Y$}\n");
  done.store(true);
  aborter.join();
  EXPECT_EQ(outcome.result->resultCode, 1);
}

// A job's stop request reaches its run whenever it comes: before the run began (the run does not
// begin, and the engine's next job runs as usual), or at any moment during an endless run (from
// another thread, after a seeded delay), a loop through main control and one of expansion
// alone alike. The stall bound only keeps a lost request from hanging the test; a stop must come
// before it, as its transcript shows.
TEST(RunLifecycleThreads, AStopRequestedAtAnyMomentEndsTheJobsRun) {
  test::EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  test::EngineRunner::Options before;
  before.beforeRun = [](std::shared_ptr<TexJob> const& job) {
    job->requestStop();
    EXPECT_TRUE(job->furtherPass()->stopRequested()) << "a further pass of the job stops with it";
  };
  auto const notBegun = runner.run("\\end\n", before);
  EXPECT_EQ(notBegun.result->resultCode, 1);
  EXPECT_EQ(notBegun.result->partial, nullptr) << "the run did not begin";
  EXPECT_EQ(runner.run("\\end\n").result->resultCode, 0) << "the next job runs";

  std::mt19937 random(89);
  std::uniform_int_distribution<int> delay(0, 50);
  for (char const* loop : {"\\catcode`\\{=1 \\catcode`\\}=2 \\def\\a{\\relax\\a}\\a\n",
                           "\\catcode`\\{=1 \\catcode`\\}=2 \\def\\a{\\b}\\def\\b{\\a}\\a\n"}) {
    for (int round = 0; round < 4; ++round) {
      int const milliseconds = delay(random);
      SCOPED_TRACE(std::string(loop) + " stopped after " + std::to_string(milliseconds) + " ms");
      test::EngineRunner::Options options;
      options.stallStepLimit = 2'000'000'000;
      std::thread stopper;
      options.beforeRun = [&](std::shared_ptr<TexJob> const& job) {
        stopper = std::thread([job, milliseconds] {
          std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
          job->requestStop();
        });
      };
      auto const outcome = runner.run(loop, options);
      stopper.join();
      EXPECT_EQ(outcome.result->resultCode, 1);
      EXPECT_EQ(outcome.log.find("seems to loop for ever"), std::string::npos) << outcome.log;
    }
  }
}

// A job's stop request stops that job only: the engine's next job runs to its end.
TEST(RunLifecycleThreads, AStoppedJobLeavesTheNextJobAlone) {
  test::EngineRunner runner;
  ASSERT_EQ(runner.setupError, nullptr);
  std::shared_ptr<TexJob> stopped;
  test::EngineRunner::Options options;
  options.beforeRun = [&](std::shared_ptr<TexJob> const& job) {
    stopped = job;
    job->requestStop();
  };
  (void)runner.run("\\end\n", options);
  test::EngineRunner::Options next;
  next.beforeRun = [&](std::shared_ptr<TexJob> const&) { stopped->requestStop(); };
  EXPECT_EQ(runner.run("\\end\n", next).result->resultCode, 0);
}

} // namespace
} // namespace hxt
