// The application controller: binding the state to its file (missing, not JSON, rejected,
// legacy key), and termination and closing with projects that answer late or not at all.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "common/core/JSONObject.h"
#include "common/system/FileUtilities.h"
#include "core/app/AppController.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

// A project whose answers the test releases (late), or that never answers (silent).
class FakeAppWorkspaceController : public AppWorkspaceController {
public:
  // A silent project drops the completions it is handed, which is how the tests bring about a
  // time-out.
  explicit FakeAppWorkspaceController(bool silent) : _silent(silent) {}

  void setRootDocumentEncoding(hxc::PlatformEncoding) override {}
  void markWorkspaceControllerAsOperatingInUnsafeMode() override {}
  void initiateOpenFromRootDocumentFullLoadHandler(std::function<void(EZDDocumentOpenCode)>,
                                                   std::function<void()>) override {}
  std::shared_ptr<DocumentCommon> rootDocumentCommon() override { return nullptr; }
  std::vector<std::shared_ptr<DocumentCommon>> allDocumentCommons() override { return {}; }
  std::shared_ptr<WorkspaceControllerDisplay> workspaceDisplay() const override { return nullptr; }

  // Keeps the function and leaves closeRequests alone, so that counter tells requests to close
  // from the stops sent at termination.
  void killAndCall(std::function<void()> function) override { _keep(std::move(function)); }
  void closeWorkspaceWithCompletion(std::function<void()> function) override {
    ++closeRequests;
    _keep(std::move(function));
  }
  std::shared_ptr<Workspace> workspace() const override { return nullptr; }
  hxc::String logName() const override { return _silent ? "silent" : "late"; }

  // Answers from another thread, as a project's typesetting would.
  void answerLate() {
    std::lock_guard lock(_mutex);
    for (auto& function : _pending) {
      // The thread takes its own copy of the function, so clearing the list below does not pull it
      // away. It is detached, so a test learns that it has run through the completion and not
      // through a join.
      std::thread(function).detach();
    }
    _pending.clear();
  }

  int closeRequests = 0;

private:
  // Null functions are dropped too, since calling an empty std::function on a thread would throw
  // there and end the process. The lock covers a request that arrives while answers are being
  // released on another thread.
  void _keep(std::function<void()> function) {
    std::lock_guard lock(_mutex);
    if (!_silent && function) {
      _pending.push_back(std::move(function));
    }
  }

  bool _silent;
  std::mutex _mutex;
  std::vector<std::function<void()>> _pending;
};

// Builds a controller over the given state file and expects no error from init. The fixtures below
// include files that cannot be used, so a bad state file is not an init error either; stateIsSaved
// tells the difference.
std::shared_ptr<AppController> makeAppControllerAt(std::string const& path) {
  auto controller = std::make_shared<AppController>();
  EXPECT_EQ(controller->initWithStatePath(hxc::String(path)), nullptr);
  return controller;
}

// Four kinds of file are tried. A missing one is created by the first change, not by init. Text
// that is not JSON is replaced by the next change. JSON of the wrong shape is left as it is. A
// file with the old key is read and then written with the new one.
TEST(AppController, StateFileFixtures) {
  test::ScratchFolder scratch;
  auto const missing = scratch.path("missing.json");
  auto const controller = makeAppControllerAt(missing);
  EXPECT_EQ(controller->state()->numberOfRecentItems(), 0u);
  EXPECT_FALSE(hxc::fileExistsAtPath(hxc::String(missing)));
  // The path is kept in lower case, so "/A.tex" is found in the file as "/a.tex". The legacy check
  // below rests on the same rule.
  controller->state()->neverAskAboutPath("/A.tex");
  EXPECT_NE(test::readFile(missing).find("/a.tex"), std::string::npos);

  auto const garbage = scratch.path("garbage.json");
  test::writeFile(garbage, "not json at all");
  auto const fromGarbage = makeAppControllerAt(garbage);
  EXPECT_TRUE(fromGarbage->stateIsSaved());
  fromGarbage->state()->promoteRecentItem(makeFileSystemItem("/p/main.tex", "later"));
  EXPECT_NE(test::readFile(garbage).find("/p/main.tex"), std::string::npos);

  struct Rejected {
    char const* name;
    char const* text;
  };
  // Both texts are valid JSON of the wrong shape: a list at the top level, and an object where
  // recent_items should be a list. Saving is switched off for them, so the two changes stay in
  // memory and the file must keep its exact text.
  for (auto const& rejected : {Rejected{"array.json", "[1, 2, 3]"},
                               Rejected{"object.json", R"({"recent_items": {"path": "/x"}})"}}) {
    auto const path = scratch.path(rejected.name);
    test::writeFile(path, rejected.text);
    auto const fromRejected = makeAppControllerAt(path);
    EXPECT_FALSE(fromRejected->stateIsSaved());
    fromRejected->state()->promoteRecentItem(makeFileSystemItem("/q.tex", "later"));
    fromRejected->state()->clearRecentItemsList();
    EXPECT_EQ(test::readFile(path), rejected.text);
  }

  auto const legacy = scratch.path("legacy.json");
  test::writeFile(legacy, R"({"queriedCreatePaths": ["/Old/Path.tex"], "recent_items": []})");
  auto const fromLegacy = makeAppControllerAt(legacy);
  // Stored as "/Old/Path.tex" and asked as "/old/path.TEX": the answer is no only if the old key
  // was read and letter case is ignored.
  EXPECT_FALSE(fromLegacy->state()->canAskAboutPath("/old/path.TEX"));
  // The change is what makes the controller write the file, and the old key disappears with that
  // write.
  fromLegacy->state()->neverAskAboutPath("/new.tex");
  auto const text = test::readFile(legacy);
  EXPECT_NE(text.find("queried_create_paths"), std::string::npos);
  EXPECT_EQ(text.find("queriedCreatePaths"), std::string::npos);
}

// The completion has two conditions, the projects' answers and the stopped queues, with a time-out
// as the way past a missing answer. The steps release one condition at a time and check that the
// completion still waits for the other. prepareToTerminate must return without waiting, because
// this same thread releases the answers afterwards.
TEST(AppControllerThreads, TerminationWaitsForLateProjectsAndGivesUpOnSilentOnes) {
  test::ScratchFolder scratch;
  auto const controller = makeAppControllerAt(scratch.path("state.json"));
  std::function<void()> queuesStopped;
  // Keeps the callback in place of stopping any queue, so the test decides when the queues count
  // as stopped. Each termination puts its own callback here.
  controller->setQueueStopper([&queuesStopped](std::function<void()> done) { queuesStopped = std::move(done); });
  auto const late = std::make_shared<FakeAppWorkspaceController>(false);
  auto const silent = std::make_shared<FakeAppWorkspaceController>(true);

  // Every project answers (late, from other threads): the completion follows the last answer.
  controller->addWorkspaceController(late);
  controller->addWorkspaceController(std::make_shared<FakeAppWorkspaceController>(false));
  // Far longer than the 50 ms waits below, so a completion seen during those could not be blamed
  // on the time-out.
  controller->setAnswerTimeout(std::chrono::seconds(20));
  std::promise<void> finished;
  controller->prepareToTerminate([&finished] { finished.set_value(); });
  auto future = finished.get_future();
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  late->answerLate();
  // Index 1 is the project added without a name above; late is at index 0.
  std::static_pointer_cast<FakeAppWorkspaceController>(controller->workspaceControllers()[1])->answerLate();
  EXPECT_EQ(future.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout); // queues not yet
  ASSERT_TRUE(queuesStopped);
  queuesStopped();
  EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);

  // A silent project: the completion still runs once the time-out has passed.
  controller->workspaceIsClosing(controller->workspaceControllers()[1]);
  controller->addWorkspaceController(silent);
  controller->setAnswerTimeout(std::chrono::milliseconds(200));
  std::promise<void> gaveUp;
  controller->prepareToTerminate([&gaveUp] { gaveUp.set_value(); });
  late->answerLate();
  queuesStopped();
  EXPECT_EQ(gaveUp.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

  // No completion: the stops are asked for and nobody waits.
  queuesStopped = nullptr;
  controller->prepareToTerminate(nullptr);
  EXPECT_TRUE(queuesStopped);
}

// Both projects are silent, so the call ends through the time-out and still reports Closed. That
// each was asked once shows that the first one's silence does not keep the second from being
// asked.
TEST(AppController, ClosingAllAsksEveryProjectAndGoesOnWithoutSilentOnes) {
  test::ScratchFolder scratch;
  auto const controller = makeAppControllerAt(scratch.path("state.json"));
  auto const silent = std::make_shared<FakeAppWorkspaceController>(true);
  auto const other = std::make_shared<FakeAppWorkspaceController>(true);
  controller->addWorkspaceController(silent);
  controller->addWorkspaceController(other);
  controller->setAnswerTimeout(std::chrono::milliseconds(100));
  // Starts at -1 to show a callback that did not run. The callback refers to this local and the
  // value is read right after the call, so it must have run before closeAllWorkspaces returns.
  int status = -1;
  controller->closeAllWorkspaces([&status](AppController::CloseStatusCode code) { status = code; });
  EXPECT_EQ(status, AppController::CloseStatusClosed);
  EXPECT_EQ(silent->closeRequests, 1);
  EXPECT_EQ(other->closeRequests, 1);
}

// Two threads ask at the same time and must get the same object. The joins come before the
// comparison, which makes it proper to read the two pointers here without a lock.
TEST(AppControllerThreads, ThisApplicationIsMadeOnceAcrossThreads) {
  std::shared_ptr<AppController> first;
  std::shared_ptr<AppController> second;
  std::thread one([&first] { first = AppController::thisApplication(); });
  std::thread two([&second] { second = AppController::thisApplication(); });
  one.join();
  two.join();
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
}

} // namespace
} // namespace zd

namespace zd {
namespace {

// Counts the calls to show and hide, so a repeated call can be told from a single one.
class FakePlatformAppController : public PlatformAppController {
public:
  void showNetworkStatusDisplay() override { ++shown; }
  void hideNetworkStatusDisplay() override { ++hidden; }
  int shown = 0;
  int hidden = 0;
};

// The status is a yes or no and not a tally of downloads: true, true, false gives one show and one
// hide, and the count goes 0, 1, 1, 0. A false while the count is 0 leaves it there, so it cannot
// fall below zero.
TEST(AppController, NetworkStatusDisplayFollowsDownloads) {
  test::ScratchFolder scratch;
  auto const controller = makeAppControllerAt(scratch.path("state.json"));
  auto const display = std::make_shared<FakePlatformAppController>();
  controller->downloadStatusDidChange(false); // nothing in flight at first: nothing happens
  EXPECT_EQ(controller->networkStatusDisplayCount(), 0);
  controller->registerDisplay(display);
  controller->downloadStatusDidChange(true);
  controller->downloadStatusDidChange(true);
  EXPECT_EQ(display->shown, 1);
  EXPECT_EQ(controller->networkStatusDisplayCount(), 1);
  controller->downloadStatusDidChange(false);
  EXPECT_EQ(display->hidden, 1);
  EXPECT_EQ(controller->networkStatusDisplayCount(), 0);
}

TEST(AppController, SharedLocationRegistrationReexaminesRecentItems) {
  test::ScratchFolder scratch;
  auto const controller = makeAppControllerAt(scratch.path("state.json"));
  // Has to come before the notification: it connects the controller to the registrations of shared
  // locations.
  controller->platformSpecificInit();
  int fired = 0;
  auto const token = controller->state()->addObserverBlock([&fired] { ++fired; });
  // The controller passes this on to the observers of its state. The counter is read at once, so
  // the notice must travel within the call, and it must arrive exactly once.
  LocalSharedFileSystem::urlRegistrationObservable()->notify(hxc::String("/somewhere"));
  EXPECT_EQ(fired, 1);
}

} // namespace
} // namespace zd
