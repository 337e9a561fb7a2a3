// What every scene of zendri-shot that runs windows of its own needs before its Qt application:
// a scratch home (the application's stores, logs and autosaves stay out of the user's) and a
// display (offscreen, the caller's, or a private Xvfb server when there is none).
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/platform/UserDefaults.h"
#include "platform/appkit/Application.h"
#include "platform/appkit/XvfbServer.h"
#include "ui/projectwindow/ZDOSXProjectWindowLoadCallbacks.h"
#include "ui/shell/ZDOSXAppDelegate.h"

namespace zdshot {

// Points HOME and the XDG folders into `home`; the runtime folder is private as XDG asks.
// With `xdgFolders` false only HOME and the runtime folder move.
inline bool prepareShotHome(QTemporaryDir const& home, bool xdgFolders = true) {
  if (!home.isValid()) {
    return false;
  }
  QDir(home.path()).mkpath("run");
  ::chmod(QFile::encodeName(home.filePath("run")).constData(), 0700);
  ::setenv("HOME", QFile::encodeName(home.path()).constData(), 1);
  if (xdgFolders) {
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")).constData(), 1);
    ::setenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")).constData(), 1);
    ::setenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")).constData(), 1);
  }
  ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath("run")).constData(), 1);
  return true;
}

// Chooses the display: offscreen, the one in DISPLAY, or `xvfb` started at the size given.
// False (with a message) when Xvfb could not start.
inline bool prepareShotDisplay(zdui::appkit::XvfbServer& xvfb, bool offscreen, int width, int height) {
  if (offscreen) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  } else if (::getenv("DISPLAY") == nullptr || *::getenv("DISPLAY") == '\0') {
    if (auto error = xvfb.start(width, height)) {
      std::cerr << "zendri-shot: " << error->message.getStdString() << "\n";
      return false;
    }
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  return true;
}

// Runs a scene's application to its end: Qt with the Fusion style, the user defaults in the
// scratch home (the guide counted as seen, no Organiser, logs left on standard error) and the
// scene's delegate, made by `makeDelegate(options)`, which saves the picture and quits. Whatever
// the windows leave posted is delivered before the application goes. True when the picture was
// saved.
template <typename MakeDelegate>
bool runShotApplication(int& argc, char** argv, QTemporaryDir const& home, MakeDelegate makeDelegate) {
  QApplication qtApplication(argc, argv);
  zdui::appkit::PostedEventsDeliveryAtExit const deliveryAtExit;
  QApplication::setApplicationName(QStringLiteral("Zendri"));
  QApplication::setStyle(QStringLiteral("Fusion"));
  QApplication::setQuitOnLastWindowClosed(false);
  hxc::UserDefaults defaults(hxc::String(home.filePath("defaults.json").toStdString()));
  defaults.setBool(ZDOSXAppDelegate::kAppGuideShownKey, true);
  ZDOSXAppDelegate::Options options;
  options.defaults = &defaults;
  options.autosaveFolder = home.filePath("autosave");
  options.redirectLogs = false;
  options.showOrganiser = false;
  auto delegate = makeDelegate(options);
  delegate->init();
  zdui::appkit::Application application;
  application.setDelegate(delegate);
  (void)application.run();
  zdosx::releaseProjectWindows();
  bool const saved = delegate->saved();
  QApplication::closeAllWindows();
  return saved;
}

} // namespace zdshot
