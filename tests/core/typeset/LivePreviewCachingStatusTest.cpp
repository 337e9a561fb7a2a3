// The live preview's caching status: runs still going 0.2 seconds after they began are overdue,
// the status is true while an overdue run has not ended, and reports reach the application queue.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "core/typeset/LivePreviewCachingStatusManager.h"
#include "core/typeset/TypesetController.h"
#include "tests/core/typeset/TypesetControllerTestSupport.h"

namespace zd::test {
namespace {

using namespace std::chrono_literals;

class LivePreviewCachingStatus : public ::testing::Test {
protected:
  void SetUp() override {
    manager = std::make_shared<LivePreviewCachingStatusManager>();
    manager->safeInit([this](bool status) { reports.push_back(status); });
  }

  // Waits for the delayed checks of the runs begun so far.
  void passTheOverdueTime() { runMainLoopFor(std::chrono::milliseconds(350)); }

  std::shared_ptr<LivePreviewCachingStatusManager> manager;
  std::vector<bool> reports; // application queue only
};

TEST_F(LivePreviewCachingStatus, ARunEndingInTimeReportsFalseOnlyAtItsEnd) {
  uint64_t const first = manager->beginLiveTypeset();
  EXPECT_EQ(first, 0u);
  runMainLoopFor(20ms);
  EXPECT_TRUE(reports.empty()) << "nothing is reported when a run begins";
  manager->endLiveTypeset(first);
  ASSERT_TRUE(runMainLoopUntil([&] { return reports.size() == 1; }));
  EXPECT_FALSE(reports[0]);
  passTheOverdueTime();
  EXPECT_EQ(reports, std::vector<bool>{false}) << "the check of a run that ended reports nothing";
  uint64_t const second = manager->beginLiveTypeset();
  EXPECT_EQ(second, 1u) << "ids increase by one per run";
  manager->endLiveTypeset(second);
  passTheOverdueTime(); // nothing of this manager is left on the queue for the next test
}

TEST_F(LivePreviewCachingStatus, OverlappingOverdueRunsKeepTheStatusUntilBothEnded) {
  uint64_t const a = manager->beginLiveTypeset();
  uint64_t const b = manager->beginLiveTypeset();
  ASSERT_TRUE(runMainLoopUntil([&] { return reports.size() == 2; }));
  EXPECT_EQ(reports, (std::vector<bool>{true, true}));
  manager->endLiveTypeset(a);
  ASSERT_TRUE(runMainLoopUntil([&] { return reports.size() == 3; }));
  EXPECT_TRUE(reports[2]) << "one overdue run is still going";
  manager->endLiveTypeset(999); // never handed out: the current status, nothing else
  ASSERT_TRUE(runMainLoopUntil([&] { return reports.size() == 4; }));
  EXPECT_TRUE(reports[3]);
  manager->endLiveTypeset(b);
  ASSERT_TRUE(runMainLoopUntil([&] { return reports.size() == 5; }));
  EXPECT_FALSE(reports[4]);
}

// The controller takes the manager's reports: a change refreshes the displayed state once, a
// repeat does not, and a report queued after the controller went does nothing.
TEST(LivePreviewCachingStatusController, ReportsReachTheDisplayedStateAndOutliveNoController) {
  auto delegate = std::make_shared<ControllerRecordingDelegate>();
  auto controller = std::make_shared<TypesetController>();
  TypesetControllerEnvironment environment;
  environment.texliveAvailable = [] { return true; };
  environment.bundleManagerChanges = std::make_shared<hxc::BaseObservable<>>();
  environment.bundleManagerBusy = [] { return false; };
  ASSERT_EQ(controller->safeInit(controllerTestSettings(), delegate, environment), nullptr);
  auto shown = [&] {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    return delegate->states.size();
  };
  auto manager = controller->cachingStatusManager();
  ASSERT_NE(manager, nullptr);
  size_t const before = shown();
  uint64_t const run = manager->beginLiveTypeset();
  ASSERT_TRUE(runMainLoopUntil([&] { return controller->currentDisplayedTypesetState().liveCaching; }));
  ASSERT_TRUE(runMainLoopUntil([&] { return shown() == before + 1; }));
  {
    std::lock_guard<std::mutex> lock(delegate->mutex);
    EXPECT_TRUE(delegate->states.back().liveCaching);
  }
  manager->endLiveTypeset(run);
  ASSERT_TRUE(runMainLoopUntil([&] { return !controller->currentDisplayedTypesetState().liveCaching; }));
  ASSERT_TRUE(runMainLoopUntil([&] { return shown() == before + 2; }));
  manager->endLiveTypeset(run); // the same status again
  runMainLoopFor(50ms);
  EXPECT_EQ(shown(), before + 2) << "a repeated status refreshes nothing";

  (void)manager->beginLiveTypeset();
  controller.reset();
  runMainLoopFor(std::chrono::milliseconds(350)); // its overdue report finds no controller
  EXPECT_EQ(shown(), before + 2);
}

} // namespace
} // namespace zd::test
