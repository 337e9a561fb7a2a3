// Tests of zdui::appkit::QtMainLoopDriver: the main queue, sources and nested waits inside Qt's
// own loops (the top-level loop, a modal dialog's loop, a slot that waits). The test main has
// installed the driver for the whole run.
#include "platform/appkit/QtMainLoopDriver.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "common/platform/Dispatch.h"
#include "common/platform/InotifyWatcher.h"
#include "common/platform/MainLoop.h"
#include "common/platform/RunLoopWait.h"
#include "common/system/TemporaryFiles.h"

namespace {

using hxc::DispatchQueue;
using hxc::MainLoop;

constexpr int kPatienceMilliseconds = 10000; // only a broken driver takes this long

// Runs Qt's own loop (not the main loop's) until quit() or the patience runs out; answers
// whether it was quit in time.
class QtLoop {
public:
  QtLoop() {
    QObject::connect(&_guard, &QTimer::timeout, &_loop, [this] {
      _timedOut = true;
      _loop.quit();
    });
  }
  bool run() {
    _guard.setSingleShot(true);
    _guard.start(kPatienceMilliseconds);
    _loop.exec();
    _guard.stop();
    return !_timedOut;
  }
  void quit() { _loop.quit(); }

private:
  QEventLoop _loop;
  QTimer _guard;
  bool _timedOut = false;
};

TEST(QtMainLoopDriver, BlockSentFromAWorkerRunsOnTheMainThreadInsideQtsLoop) {
  ASSERT_NE(MainLoop::shared().driver(), nullptr);
  QtLoop loop;
  std::atomic<bool> onMain{false};
  std::thread worker([&] {
    DispatchQueue::main()->async([&] {
      onMain = MainLoop::isMainThread();
      loop.quit();
    });
  });
  EXPECT_TRUE(loop.run());
  worker.join();
  EXPECT_TRUE(onMain.load());
}

TEST(QtMainLoopDriver, InotifySourceFiresInsideQtsLoopAndStopsAfterRemoval) {
  auto folder = hxc::generateTemporaryPath("");
  ASSERT_EQ(::mkdir(folder.getStdString().c_str(), 0700), 0);
  hxc::TemporaryFileSystemItem cleanup(folder);
  QtLoop loop;
  int changes = 0;
  hxc::InotifyWatcher watcher;
  ASSERT_EQ(watcher.start(folder.getStdString().c_str(), [&] {
    ++changes;
    loop.quit();
  }), hxc::InotifyWatcher::Step::Done);
  std::thread writer([&] { std::ofstream(folder.getStdString() + "/new.tex") << "x"; });
  EXPECT_TRUE(loop.run());
  writer.join();
  EXPECT_GE(changes, 1);
  watcher.stop();
  int const before = changes;
  std::ofstream(folder.getStdString() + "/later.tex") << "y";
  EXPECT_FALSE(MainLoop::shared().runUntil([&] { return changes > before; }, std::chrono::milliseconds(50)));
}

TEST(QtMainLoopDriver, NestedWaitInsideASlotKeepsQtTimersRunning) {
  QtLoop loop;
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  int ticksDuringWait = -1;
  bool waitAnswered = true;
  std::chrono::milliseconds waited{0};
  QTimer::singleShot(0, [&] {
    int const before = ticks;
    auto const start = std::chrono::steady_clock::now();
    waitAnswered = MainLoop::shared().runUntil([] { return false; }, std::chrono::milliseconds(300));
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ticksDuringWait = ticks - before;
    loop.quit();
  });
  EXPECT_TRUE(loop.run());
  EXPECT_FALSE(waitAnswered);
  EXPECT_GE(waited.count(), 300);
  EXPECT_GE(ticksDuringWait, 3);
}

// Regression: with Qt's loop running, nothing pumped the main queue, so the stop of a wait
// started inside a main-queue block (itself a main-queue block) never ran and the wait hung.
TEST(QtMainLoopDriver, NestedWaitInsideAMainQueueBlockEnds) {
  QtLoop loop;
  hxc::RunLoopWait wait;
  bool waitReturned = false;
  uint64_t depthInside = 0;
  DispatchQueue::main()->async([&] {
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      wait.stopRunloop();
    });
    DispatchQueue::main()->async([&] { depthInside = MainLoop::shared().nestingDepth(); });
    wait.startRunloop();
    stopper.join();
    waitReturned = true;
    loop.quit();
  });
  EXPECT_TRUE(loop.run());
  EXPECT_TRUE(waitReturned);
  EXPECT_EQ(depthInside, 1u);
  EXPECT_EQ(wait.count(), 0);
}

// Regression: a modal dialog runs a loop of Qt's own, in which the main queue's blocks never
// ran; a block meant to close the dialog waited until the dialog was closed by hand.
TEST(QtMainLoopDriver, ModalMessageBoxIsClosedByAMainQueueBlock) {
  QMessageBox box(QMessageBox::Information, "Typeset", "Waiting for the main queue");
  std::atomic<bool> shown{false};
  QTimer::singleShot(0, [&] { shown = true; });
  std::thread worker([&] {
    while (!shown.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    DispatchQueue::main()->async([&] { box.done(42); });
  });
  // Ends the dialog should the block never come, so a fault fails instead of hanging.
  QTimer::singleShot(kPatienceMilliseconds, &box, [&] { box.done(-1); });
  int const answer = box.exec();
  worker.join();
  EXPECT_EQ(answer, 42);
}

TEST(QtMainLoopDriver, SourceHandlerWithANestedWaitIsNotCalledAgainInside) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(::pipe(fds), 0);
  int calls = 0;
  bool innerRan = false;
  QtLoop loop;
  auto id = MainLoop::shared().addSource(fds[0], POLLIN, [&](short revents) {
    ++calls;
    EXPECT_TRUE(revents & POLLIN);
    // The byte is still unread: a notifier left enabled would call this handler again.
    DispatchQueue::main()->async([&] { innerRan = true; });
    EXPECT_TRUE(MainLoop::shared().runUntil([&] { return innerRan; }, std::chrono::seconds(10)));
    char c = 0;
    EXPECT_EQ(::read(fds[0], &c, 1), 1);
    loop.quit();
  });
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  EXPECT_TRUE(loop.run());
  MainLoop::shared().removeSource(id);
  ASSERT_EQ(::write(fds[1], "y", 1), 1);
  EXPECT_FALSE(MainLoop::shared().runUntil([&] { return calls > 1; }, std::chrono::milliseconds(30)));
  EXPECT_EQ(calls, 1);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(QtMainLoopDriver, UninstalledDriverHandsTheLoopBackToPoll) {
  auto* const driver = dynamic_cast<zdui::appkit::QtMainLoopDriver*>(MainLoop::shared().driver());
  ASSERT_NE(driver, nullptr);
  driver->uninstall();
  EXPECT_EQ(MainLoop::shared().driver(), nullptr);
  bool ran = false;
  std::thread([&] { DispatchQueue::main()->async([&] { ran = true; }); }).join();
  EXPECT_TRUE(MainLoop::shared().runUntil([&] { return ran; }, std::chrono::seconds(10)));
  ASSERT_TRUE(driver->install());
  EXPECT_EQ(MainLoop::shared().driver(), driver);
}

} // namespace
