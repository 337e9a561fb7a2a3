// zd::SystemTask's cancel racing its execute from another thread: whenever the cancel lands
// (before the launch, during the run, after the end), execute returns and no child is left.
#include "core/texdist/SystemTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/core/CoreTestSupport.h"
#include "tests/core/texdist/TexdistTestSupport.h"

namespace {

TEST(SystemTaskThreads, CancelRacingExecuteAlwaysEndsTheRun) {
  zd::test::ScratchFolder folder;
  for (int round = 0; round < 20; ++round) {
    std::string const pids = folder.path("pid" + std::to_string(round));
    zd::SystemTask task;
    task.safeInit();
    task.executablePath = hxc::String("/bin/sh");
    task.arguments = {hxc::String("-c"), hxc::String("echo $$ > \"$1\"; exec sleep 30"), hxc::String("sh"),
                      hxc::String(pids)};
    task.terminationGrace = 0.5;
    std::atomic<bool> done{false};
    std::thread runner([&] {
      (void)task.execute();
      done = true;
    });
    if (round % 2 == 1) {
      (void)zd::test::texdistWaitUntil([&] { return !zd::test::texdistFileText(pids).empty(); });
    }
    task.cancel();
    bool const ended = zd::test::texdistWaitUntil([&] { return done.load(); });
    runner.join(); // a run the cancel missed would hang here, and the test with it
    ASSERT_TRUE(ended) << round;
    EXPECT_TRUE(task.wasCancelled());
    for (pid_t const pid : zd::test::texdistPidsIn(zd::test::texdistFileText(pids))) {
      EXPECT_TRUE(zd::test::texdistWaitUntil([&] { return zd::test::texdistProcessHasEnded(pid); })) << round;
    }
  }
}

} // namespace
