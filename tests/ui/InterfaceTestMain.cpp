// The main of the interface tests: makes the Qt application on the offscreen platform (or, with
// --xvfb, on a private Xvfb display started for the run) with a private home and runtime folder
// (Qt and fontconfig keep sockets and caches there, never in the user's), hands the main loop to
// Qt for the whole run, then runs GoogleTest.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <atomic>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/system/QueueManager.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/QtMainLoopDriver.h"
#include "platform/appkit/XvfbServer.h"
#include "tests/common/system/TestHomeFolder.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/viewer/ZDOutputViewerRenderPool.h"

int main(int argc, char** argv) {
  bool underXvfb = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--xvfb") == 0) {
      underXvfb = true;
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  ::testing::InitGoogleTest(&count, args.data());

  hxc::test::TestHomeFolder home;
  if (home.root().empty() || ::mkdir(home.path("run").c_str(), 0700) != 0) {
    std::cerr << "zdui_tests: cannot make a private home and runtime folder\n";
    return 1;
  }

  zdui::appkit::XvfbServer xvfb;
  if (underXvfb) {
    if (auto error = xvfb.start()) {
      std::cerr << "zdui_tests: " << error << "\n";
      return 1;
    }
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }

  int result = 0;
  {
    QApplication application(count, args.data());
    zdui::appkit::QtMainLoopDriver driver;
    if (!driver.install()) {
      return 1;
    }
    result = RUN_ALL_TESTS();
    // A document a test left with a write still queued is closed as the queues are killed; its
    // write fails, and the application's question would wait for an answer nobody gives: here
    // the document stays open, as the question's default answer keeps it, and the process ends.
    ZDOSXDocument::setSaveFailureQuestion([](QString const& name, QString const& problem) {
      std::cerr << "zdui_tests: at exit, saving " << name.toStdString() << " failed: " << problem.toStdString()
                << "\n";
      return false;
    });
    // As the application ends: every queue is killed and settles first, so no typesetting run a
    // test's project started is still reading the process's statics while they are destroyed.
    // The kill waits for each queue's running task: on a thread of its own, so that the main
    // loop goes on meanwhile and a task that does not stop holds the exit for the wait below at
    // most, with a line that says so.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    std::thread([settled] { hxc::QueueManager::sharedManager()->killAndCall([settled] { settled->store(true); }); })
        .detach();
    // The application queue settles between events of the main loop, which runs meanwhile.
    if (!QTest::qWaitFor([settled] { return settled->load(); }, 30000)) {
      std::cerr << "zdui_tests: at exit, a queue's task did not stop within 30 s\n";
      result = result == 0 ? 1 : result;
    }
    // No page is still being drawn while the libraries it is drawn with are torn down.
    ZDOutputViewerRenderPool::stopSharedForExit();
    // What the tests' windows and controllers left posted goes while the application is whole.
    zdui::appkit::deliverPostedEventsBeforeExit();
    driver.uninstall();
  }
  xvfb.stop();
  return result;
}
