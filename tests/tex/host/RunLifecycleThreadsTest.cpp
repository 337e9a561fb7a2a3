// Aborting a run from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

} // namespace
} // namespace hxt
