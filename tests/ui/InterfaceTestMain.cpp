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
#include <vector>

#include "common/system/QueueManager.h"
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
    auto settled = std::make_shared<std::atomic<bool>>(false);
    hxc::QueueManager::sharedManager()->killAndCall([settled] { settled->store(true); });
    // The application queue settles between events of the main loop, which runs meanwhile.
    (void)QTest::qWaitFor([settled] { return settled->load(); }, 30000);
    // No page is still being drawn while the libraries it is drawn with are torn down.
    ZDOutputViewerRenderPool::stopSharedForExit();
    driver.uninstall();
  }
  xvfb.stop();
  return result;
}
