// ZendriApplication: the program's start-up and end as one object, so that tests run the very
// code that `zendri` runs. It makes the application delegate and the application object, takes
// the single-instance socket (a second launch hands its files and links over and ends), sends
// links to the desktop's opener, turns SIGTERM and SIGINT into the orderly end, checks the
// command line (paths made absolute against the working folder; a path that does not exist is
// named on the error stream, and a launch left with nothing to open ends with status 1) and,
// once launching has finished, opens what the launch asks for. Launching also steers the C
// allocator for the program's large transient buffers (common/platform/MemoryAllocator.h).
//
// A test makes it with testOptions: its own defaults store and folders, no socket, no signal
// handlers, no log redirection, and launches it on the test's own loop (the Qt application and
// its offscreen platform are the test main's).
//
// Threads: the main thread. Ownership: one at a time per process (the signal handlers and the
// shared delegate are process-wide); the object owns the delegate and the application object.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "platform/appkit/SingleInstance.h"
#include "ui/shell/ZDOSXAppDelegate.h"

namespace hxc {
class UserDefaults;
}

class QSocketNotifier;

class ZendriApplication {
public:
  struct Options {
    ZDOSXAppDelegate::Options delegate;
    bool singleInstance = true;     // the per-user socket; a second launch hands over
    bool terminationSignals = true; // SIGTERM and SIGINT end the application in order
    bool desktopLinks = true;       // links go to xdg-open
    // The built-in engine's runs are marked per project in the application-support folder, and
    // a project during whose run an earlier launch ended opens with typesetting held
    // (zd::EngineRunMarkers).
    bool engineRunMarkers = true;
    bool launchTiming = false;      // prints "first-window" and "idle", then ends (the benchmark)
    bool launchTimingToFirstPdfPixels = false; // "first-pdf-pixels" in place of "idle"
  };
  // What `zendri` runs with (ZENDRI_LAUNCH_TIMING in the environment turns on the timing;
  // ZENDRI_LAUNCH_TIMING=pdf times the first PDF pixels).
  [[nodiscard]] static Options programOptions();
  // A test's: the store and the autosaves in the folder, no socket, signals, log redirection,
  // background warm-up or alert runner.
  [[nodiscard]] static Options testOptions(QString const& folder, hxc::UserDefaults* defaults);

  // The command line read: absolute paths of what exists, the application's links, the
  // arguments that name nothing (relative paths resolved against the working folder) and links
  // of other schemes (file links are paths).
  struct Arguments {
    QStringList paths;
    QStringList links;
    QStringList missing;
    QStringList foreign;
  };
  [[nodiscard]] static Arguments readArguments(QStringList const& arguments, QString const& workingFolder);

  // The whole program over argc and argv: the Qt application, the launch, the loop and the end.
  static int main(int argc, char** argv);

  explicit ZendriApplication(Options options);
  ~ZendriApplication();
  ZendriApplication(ZendriApplication const&) = delete;
  ZendriApplication& operator=(ZendriApplication const&) = delete;

  enum class Launch {
    started,      // the application runs (on the caller's loop until run is called)
    handedOver,   // a running instance took the arguments: end with status 0
    nothingToOpen, // every argument named something missing (said on the error stream): status 1
    failed         // the application could not start (no Qt application, not the main thread)
  };
  // Everything before the loop; a QApplication exists. The arguments are the command line's
  // (without the program's name).
  [[nodiscard]] Launch launch(QStringList const& arguments);
  // Runs the loop until the application ends; the exit status.
  int run();
  // After the end: the project windows go while the Qt application still exists, and the end
  // counts as an orderly one for the engine-run markers.
  void finish();

  [[nodiscard]] std::shared_ptr<ZDOSXAppDelegate> const& delegate() const { return _delegate; }
  [[nodiscard]] zdui::appkit::Application& application() { return _application; }
  [[nodiscard]] bool hasEnded() const { return _application.hasEnded(); }

private:
  void _installTerminationSignals();
  void _removeTerminationSignals();

  Options _options;
  std::shared_ptr<ZDOSXAppDelegate> _delegate;
  zdui::appkit::Application _application;
  std::unique_ptr<zdui::appkit::SingleInstance> _instance;
  std::unique_ptr<QObject> _connections; // ends the Qt connections with this object
  std::unique_ptr<QObject> _launchTiming;
  std::unique_ptr<QSocketNotifier> _terminationNotifier;
};
