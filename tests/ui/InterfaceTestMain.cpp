// The main of the interface tests: makes the Qt application on the offscreen platform (or, with
// --xvfb, on a private Xvfb display started for the run) with a private runtime folder, hands
// the main loop to Qt for the whole run, then runs GoogleTest.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "common/core/String.h"
#include "common/system/FileUtilities.h"
#include "platform/appkit/QtMainLoopDriver.h"
#include "platform/appkit/XvfbServer.h"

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

  // Qt keeps sockets and caches in the runtime folder: one of our own, never the user's.
  char runtime[] = "/tmp/zdui-runtime-XXXXXX";
  if (::mkdtemp(runtime) == nullptr || ::chmod(runtime, 0700) != 0) {
    std::cerr << "zdui_tests: cannot make a private runtime folder\n";
    return 1;
  }
  ::setenv("XDG_RUNTIME_DIR", runtime, 1);

  zdui::appkit::XvfbServer xvfb;
  if (underXvfb) {
    if (auto error = xvfb.start()) {
      std::cerr << "zdui_tests: " << error << "\n";
      (void)hxc::deletePath(hxc::String(runtime));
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
    driver.uninstall();
  }
  xvfb.stop();
  (void)hxc::deletePath(hxc::String(runtime));
  return result;
}
