// Tests of zdui::appkit::Application: the delegate's launch and termination answers, and the
// late answer that must arrive although shut-down has killed every registered queue.
#include "platform/appkit/Application.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/platform/Dispatch.h"
#include "common/system/LibDispatchQueueBackend.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"

namespace {

using zdui::appkit::Application;
using zdui::appkit::ApplicationDelegate;
using zdui::appkit::TerminateReply;

class ScriptedDelegate : public ApplicationDelegate {
public:
  std::function<void(Application&)> onLaunch;
  std::vector<TerminateReply> answers; // given in turn; "now" once they run out
  std::function<void(Application&)> onLater;
  std::vector<std::string> events;

  void applicationDidFinishLaunching(Application& app) override {
    events.push_back("launched");
    if (onLaunch) {
      onLaunch(app);
    }
  }
  TerminateReply applicationShouldTerminate(Application& app) override {
    events.push_back("should terminate");
    TerminateReply answer = TerminateReply::now;
    if (!answers.empty()) {
      answer = answers.front();
      answers.erase(answers.begin());
    }
    if (answer == TerminateReply::later && onLater) {
      onLater(app);
    }
    return answer;
  }
  void applicationWillTerminate(Application&) override { events.push_back("will terminate"); }
  void applicationLastWindowClosed(Application&) override { events.push_back("last window closed"); }
};

TEST(Application, DelegateAnswersDecideWhetherTheRunEnds) {
  Application app;
  auto delegate = std::make_shared<ScriptedDelegate>();
  delegate->answers = {TerminateReply::cancel, TerminateReply::now};
  bool runningAfterCancel = false;
  delegate->onLaunch = [&](Application& a) {
    a.terminate();
    runningAfterCancel = a.isRunning();
    a.terminate();
  };
  app.setDelegate(delegate);
  EXPECT_EQ(app.run(), 0);
  EXPECT_TRUE(runningAfterCancel);
  EXPECT_FALSE(app.isRunning());
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"launched", "should terminate", "should terminate", "will terminate"}));
}

TEST(Application, LateReplyNoKeepsRunningAndAnotherRequestCanFollow) {
  Application app;
  QObject timers; // ends the timers with the test
  auto delegate = std::make_shared<ScriptedDelegate>();
  delegate->answers = {TerminateReply::later, TerminateReply::later};
  int laterCount = 0;
  std::vector<std::thread> repliers;
  delegate->onLater = [&](Application& a) {
    ++laterCount;
    bool const answer = laterCount == 2;
    repliers.emplace_back([&a, answer] { a.replyToApplicationShouldTerminate(answer); });
    if (laterCount == 1) {
      // Ask again once the first answer (no) has come back.
      QTimer::singleShot(50, &timers, [&a] { a.terminate(); });
    }
  };
  delegate->onLaunch = [](Application& a) {
    a.terminate();
    a.terminate(); // ignored: an answer is pending
  };
  app.setDelegate(delegate);
  EXPECT_EQ(app.run(), 0);
  for (auto& replier : repliers) {
    replier.join();
  }
  EXPECT_EQ(laterCount, 2);
  EXPECT_EQ(delegate->events,
            (std::vector<std::string>{"launched", "should terminate", "should terminate", "will terminate"}));
}

// Regression: shut-down kills every registered queue, the application queue over the main
// queue among them; an answer sent through that queue was dropped and the application never
// ended.
TEST(Application, LateReplyArrivesAfterEveryRegisteredQueueIsKilled) {
  auto manager = std::make_shared<hxc::QueueManager>();
  auto backend = std::make_shared<hxc::LibDispatchQueueBackend>();
  backend->safeInit(hxc::DispatchQueue::main());
  auto applicationQueue = std::make_shared<hxc::Queue>();
  applicationQueue->safeInit(backend, manager);

  Application app;
  QObject timers; // ends the timers with the test
  auto delegate = std::make_shared<ScriptedDelegate>();
  delegate->answers = {TerminateReply::later};
  std::atomic<bool> droppedBlockRan{false};
  bool timedOut = false;
  delegate->onLater = [&](Application& a) {
    applicationQueue->dispatch([&] {
      manager->killAndCall([&] {
        // Off the main thread, after every queue has settled: the killed queue drops this.
        applicationQueue->dispatch([&] { droppedBlockRan = true; });
        a.replyToApplicationShouldTerminate(true);
      });
    });
  };
  delegate->onLaunch = [&](Application& a) {
    a.terminate();
    QTimer::singleShot(10000, &timers, [&] {
      timedOut = true;
      a.replyToApplicationShouldTerminate(true);
    });
  };
  app.setDelegate(delegate);
  EXPECT_EQ(app.run(), 0);
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(applicationQueue->isKilled());
  EXPECT_FALSE(droppedBlockRan.load());
  EXPECT_EQ(delegate->events.back(), "will terminate");
}

// A regression test: the application's own loop never heard Qt's last-window signal (Qt sends it
// only from its own application loop), so closing the last project window left the application
// running with no window at all.
TEST(Application, TheDelegateHearsWhenTheLastWindowGoes) {
  Application app;
  auto delegate = std::make_shared<ScriptedDelegate>();
  std::vector<std::string> seen;
  QWidget first;
  QWidget second;
  QWidget tip(nullptr, Qt::ToolTip);
  delegate->onLaunch = [&](Application& a) {
    first.show();
    second.show();
    first.close();
    seen.push_back(delegate->events.back()); // one window is still there
    tip.show();
    second.hide();
    seen.push_back(delegate->events.back()); // a tool tip is no window
    tip.hide();
    seen.push_back(delegate->events.back());
    first.show();
    first.close();
    seen.push_back(delegate->events.back());
    a.terminate();
  };
  app.setDelegate(delegate);
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"launched", "last window closed", "last window closed", "last window closed"}));
  EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), "last window closed"), 2);
}

} // namespace

// The application started on a loop that runs already (a test's): launching finishes on its
// next turn, a late answer of yes ends it, and neither run nor a second launch starts it again.
TEST(Application, LaunchedOnTheCallersLoopEndsWithoutALoopOfItsOwn) {
  Application app;
  auto delegate = std::make_shared<ScriptedDelegate>();
  delegate->answers = {TerminateReply::later};
  delegate->onLater = [](Application& a) { a.replyToApplicationShouldTerminate(true); };
  app.setDelegate(delegate);
  ASSERT_TRUE(app.launch());
  EXPECT_FALSE(app.launch());
  EXPECT_TRUE(app.isRunning());
  EXPECT_TRUE(delegate->events.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(delegate->events, std::vector<std::string>{"launched"});
  app.terminate();
  for (int turn = 0; turn < 10 && !app.hasEnded(); ++turn) {
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(app.hasEnded());
  EXPECT_FALSE(app.isRunning());
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(delegate->events, (std::vector<std::string>{"launched", "should terminate", "will terminate"}));
}
