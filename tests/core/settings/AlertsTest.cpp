// The alert queue: identifiers, order, withdrawal, and which action each answer runs.
#include "core/settings/AlertInstanceManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "core/settings/Action.h"
#include "core/settings/Image.h"
#include "tests/common/TestSupport.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/settings/RecordingAlertPresenter.h"

namespace zd {
namespace {

// Every test gets its own presenter and an empty record of the actions that ran. Alerts are served
// while the main loop runs, so a test queues first, calls serveAll, and then compares what was
// shown and what ran.
class AlertsTest : public ::testing::Test {
protected:
  // The block holds the fixture and the name as plain pointers, so the action must run before the
  // test ends and the name should be a string literal.
  std::shared_ptr<Action> action(char const* title, char const* name) {
    return Action::actionWithTitleIconBlock(title, "", [this, name] { ran.push_back(name); });
  }
  // The argument is the presenter's running total, not the number since the last call. The count
  // alone would not do: an alert may already be counted while its answer is still running, so the
  // manager must also show nothing and have nothing waiting. A timeout ends just this helper, and
  // the caller's later checks still run.
  void serveAll(std::shared_ptr<AlertInstanceManager> const& manager, size_t shown) {
    ASSERT_TRUE(test::runMainLoopUntil([&] {
      return installed.presenter->shownCount() == shown && manager->shownIdentifier() == 0 && manager->pendingCount() == 0;
    }));
  }

  test::InstalledPresenter installed;
  // Names in the order their actions ran, so comparisons check order as well as content.
  std::vector<std::string> ran;
};

TEST_F(AlertsTest, AlertsAreShownOneAtATimeInQueueOrder) {
  auto manager = std::make_shared<AlertInstanceManager>();
  std::vector<uint64_t> ids;
  std::mutex idsMutex;
  // The thread is joined before the main loop first runs, so all three alerts are already waiting
  // and the order seen is that of the queue, not of timing.
  std::thread([&] {
    for (char const* title : {"first", "second", "third"}) {
      AlertInstance alert;
      alert.title = title;
      // The manager keeps the shown alert and so its actions: they hold it weakly.
      std::weak_ptr<AlertInstanceManager> weakManager = manager;
      alert.firstAction = Action::actionWithTitleIconBlock("Go", "", [this, weakManager, title] {
        // Each alert is the only one on screen when its answer runs.
        ran.push_back(std::string(title) + (weakManager.lock()->shownIdentifier() != 0 ? " shown" : " hidden"));
      });
      std::lock_guard<std::mutex> lock(idsMutex);
      ids.push_back(manager->queueAlert(alert));
    }
  }).join();
  // Numbering starts at 1, which leaves 0 free to mean that no alert is on screen, as serveAll
  // relies on.
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3}));
  serveAll(manager, 3);
  EXPECT_EQ(ran, (std::vector<std::string>{"first shown", "second shown", "third shown"}));
}

TEST_F(AlertsTest, WithdrawnAlertsAreNeverShownAndUseUpTheirNumber) {
  auto manager = std::make_shared<AlertInstanceManager>();
  // One instance is retitled and queued again; the titles compared at the end show that each
  // queued alert kept its own.
  AlertInstance alert;
  for (char const* title : {"a", "b", "c"}) {
    alert.title = title;
    (void)manager->queueAlert(alert);
  }
  // Alert 2 is "b", still waiting because the main loop has not run. The identifiers 0 and 99
  // belong to no alert, and cancelling them must leave "a" and "c" queued.
  manager->cancelQueuedAlert(2);
  manager->cancelQueuedAlert(0);
  manager->cancelQueuedAlert(99);
  serveAll(manager, 2);
  manager->cancelQueuedAlert(1); // already answered
  alert.title = "d";
  // The withdrawn number is not handed out again: "a", "b" and "c" took 1 to 3, so "d" gets 4
  // though just two alerts were shown.
  EXPECT_EQ(manager->queueAlert(alert), 4u);
  serveAll(manager, 3);
  std::vector<std::string> titles;
  for (auto const& shown : installed.presenter->shown) {
    titles.push_back(shown.title.getStdString());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"a", "c", "d"}));
}

TEST_F(AlertsTest, AnswersRunTheActionOfTheirButton) {
  // Codes count the buttons from 1000 in the order shown. With three buttons that order is Yes,
  // Other, No, although the call takes No before Other, so 1001 runs "other" and 1002 runs "no".
  // 1005 matches no button and runs nothing.
  struct Case {
    char const* kind;
    int64_t code;
    std::vector<std::string> buttons;
    std::vector<std::string> ran;
  } const cases[] = {
      {"ok", 1000, {"OK"}, {}},
      {"yesno", 1000, {"Yes", "No"}, {"yes"}},
      {"yesno", 1001, {"Yes", "No"}, {"no"}},
      {"yesnoother", 1001, {"Yes", "Other", "No"}, {"other"}},
      {"yesnoother", 1002, {"Yes", "Other", "No"}, {"no"}},
      {"yesnoother", 1005, {"Yes", "Other", "No"}, {}},
      {"untitled", 1000, {"OK"}, {"untitled"}},
      {"input", 1000, {"Accept", "Cancel"}, {"input:typed"}},
      {"input", 1001, {"Accept", "Cancel"}, {"cancel"}},
  };
  auto manager = AlertInstanceManager::globalManager();
  // Carried through the loop and raised by one per case, because serveAll compares totals.
  size_t served = installed.presenter->shownCount();
  for (auto const& c : cases) {
    ran.clear();
    // Scripted before the alert is queued, so the answer is ready when the loop shows it. The
    // typed text goes with every answer but is expected in the record of the accepted input case
    // alone.
    installed.presenter->answers.push_back({c.code, "typed"});
    std::string const kind = c.kind;
    // An action with an empty title still runs, under a button named OK. Accepting the input alert
    // runs the adapter's block with the text and not the "accept" action, hence the single entry
    // "input:typed".
    if (kind == "ok") {
      (void)UserAlert::alertWithTitleText("T", "text");
    } else if (kind == "yesno") {
      (void)UserAlert::alertWithTitleTextYesButtonNoButton("T", "text", action("Yes", "yes"), action("No", "no"));
    } else if (kind == "yesnoother") {
      (void)UserAlert::alertWithTitleTextYesButtonNoButtonOtherButton("T", "text", action("Yes", "yes"),
                                                                      action("No", "no"), action("Other", "other"));
    } else if (kind == "untitled") {
      (void)UserAlert::alertWithTitleTextOkButton("T", "text", action("", "untitled"));
    } else {
      (void)UserAlert::alertWithTitleTextAcceptButtonCancelButtonInputField(
          "T", "text", action("Accept", "accept"), action("Cancel", "cancel"),
          ActionWithInput::adapterWithPlaceholderStringAndAction(
              "Name", [this](hxc::String text) { ran.push_back("input:" + text.getStdString()); }));
    }
    // Must exist before serveAll, since the answer is executed, and an unexpected code reported,
    // while the loop runs.
    hxc::test::CerrCapture capture;
    serveAll(manager, ++served);
    auto const& shown = installed.presenter->shown.back();
    std::vector<std::string> buttons;
    for (auto const& title : shown.buttons) {
      buttons.push_back(title.getStdString());
    }
    EXPECT_EQ(buttons, c.buttons) << c.kind << " " << c.code;
    EXPECT_EQ(ran, c.ran) << c.kind << " " << c.code;
    EXPECT_EQ(shown.hasInputField, kind == "input");
    if (c.code == 1005) {
      EXPECT_EQ(capture.text(), "AlertInstance::execute: unexpected alert return 1005\n");
    }
  }
}

// An empty icon name gives no icon at all. A name without an image still gives an icon that knows
// its name, and the lack shows up when the platform image is requested.
TEST_F(AlertsTest, ActionIconsLoadOnlyWhenAskedFor) {
  EXPECT_FALSE(Action::actionWithTitleIconBlock("A", "", nullptr)->icon());
  auto withIcon = Action::actionWithTitleIconBlock("A", "no-such-icon", nullptr);
  ASSERT_TRUE(withIcon->icon());
  EXPECT_EQ(withIcon->icon()->name(), "no-such-icon");
  EXPECT_FALSE(withIcon->icon()->platformImage());
}

TEST_F(AlertsTest, AnActionQueuingAnotherAlertWaitsForTheCurrentOne) {
  auto manager = std::make_shared<AlertInstanceManager>();
  AlertInstance outer;
  outer.title = "outer";
  std::weak_ptr<AlertInstanceManager> weakManager = manager;
  // The inner alert is queued while the outer one is still on screen. The weak pointer can be
  // locked unchecked because the test holds the manager until serveAll is done.
  outer.firstAction = Action::actionWithTitleIconBlock("Go", "", [weakManager] {
    AlertInstance inner;
    inner.title = "inner";
    (void)weakManager.lock()->queueAlert(inner);
  });
  (void)manager->queueAlert(outer);
  serveAll(manager, 2);
  EXPECT_EQ(installed.presenter->shown[1].title, "inner");
}

} // namespace
} // namespace zd

namespace zd {
namespace {

// Alerts queued and withdrawn from several threads at once while the application queue serves
// them: each kept alert is shown exactly once, under its own identifier.
TEST(AlertsThreads, QueuingFromManyThreadsShowsEveryKeptAlertOnce) {
  test::InstalledPresenter installed;
  auto manager = std::make_shared<AlertInstanceManager>();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 25;
  // Counts attempts to withdraw, not successes. Each thread tries at 0, 5, 10, 15 and 20, so 20 of
  // the 100 alerts, and between 80 and 100 may be shown.
  std::atomic<int> withdrawn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        AlertInstance alert;
        // Distinct for every alert, as the index stays below 100: thread 2 at index 7 gives 207. A
        // repeated title would make the set at the end smaller than the count.
        alert.title = hxc::String(t * 100 + i);
        uint64_t const id = manager->queueAlert(alert);
        if (i % 5 == 0) {
          manager->cancelQueuedAlert(id); // may come too late: then the alert is shown
          ++withdrawn;
        }
      }
    });
  }
  std::atomic<bool> queued{false};
  // Joining happens on a helper thread because this one has to keep the main loop running to serve
  // alerts.
  std::thread joiner([&] {
    for (auto& thread : threads) {
      thread.join();
    }
    queued = true;
  });
  // The flag is needed too: the queue can be empty for a moment while threads still have alerts to
  // add.
  ASSERT_TRUE(test::runMainLoopUntil(
      [&] { return queued.load() && manager->pendingCount() == 0 && manager->shownIdentifier() == 0; }));
  joiner.join();
  size_t const shown = installed.presenter->shownCount();
  EXPECT_GE(shown, static_cast<size_t>(kThreads * kPerThread - withdrawn.load()));
  EXPECT_LE(shown, static_cast<size_t>(kThreads * kPerThread));
  std::set<hxc::String> titles;
  for (auto const& alert : installed.presenter->shown) {
    titles.insert(alert.title);
  }
  EXPECT_EQ(titles.size(), shown);
}

} // namespace
} // namespace zd
