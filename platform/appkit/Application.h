// zdui::appkit::Application: the application object of the interface over the QApplication:
// runs the main loop (Qt's loop driven by QtMainLoopDriver), tells its delegate that launching
// has finished, and carries out the termination request with the delegate's answer, which may
// come later from any thread.
//
// The late answer travels as a Qt event to the application object on the main thread, never
// through a dispatch queue: when the delegate's shut-down kills every registered queue (the
// application queue on the main queue among them), an answer sent through one of them would be
// dropped and the application would never end.
//
// In the responder chain the application answers its own commands: "terminate:" (Quit),
// "arrangeInFront:" (Bring All to Front: every window of the application comes forward, the
// active one last, so it stays on top), "runPageLayout:" (Page Setup over the shared print
// settings) and "orderFrontCharacterPalette:" (Special Characters: the desktop's character map,
// enabled only when one is installed). Its dock tile's badge is the launcher entry's.
//
// Qt tells of the last window closed only inside its own application loop; the application's
// loop is its own, so it watches the windows itself and tells its delegate.
//
// Threads: every method on the main thread, except replyToApplicationShouldTerminate (any
// thread). Ownership: one instance at a time, made on the main thread after the QApplication;
// the delegate is held weakly.
//
// States: idle -> running: run or launch -> terminating: terminate (the delegate answered later)
//         terminating -> running: reply NO;  terminating/running -> ended: reply YES, or an
//         answer of now (run returns)
//
// launch starts the application on a loop that is already running (a test's): launching
// finishes on its next turn, and the end only sets the state; run is launch plus a loop of its
// own that returns at the end.
#pragma once

#include <QString>
#include <memory>

#include "common/core/BaseError.h"

namespace zdui::appkit {

class Application;
class Responder;

enum class TerminateReply {
  cancel, // the application goes on
  now,    // the application ends at once
  later,  // the delegate answers with replyToApplicationShouldTerminate
};

class ApplicationDelegate {
public:
  virtual ~ApplicationDelegate() = default;
  // Once, from the main loop, after run has started it.
  virtual void applicationDidFinishLaunching(Application&) {}
  virtual TerminateReply applicationShouldTerminate(Application&) { return TerminateReply::now; }
  // Right before run returns because the application ends.
  virtual void applicationWillTerminate(Application&) {}
  // While the application runs: the last visible window of the application was closed or hidden
  // (menus, tool tips and the like are no windows here). Once per time the last one goes.
  virtual void applicationLastWindowClosed(Application&) {}
};

class Application {
public:
  Application();
  ~Application();
  Application(Application const&) = delete;
  Application& operator=(Application const&) = delete;

  void setDelegate(std::weak_ptr<ApplicationDelegate> delegate);

  // Installs the Qt main-loop driver (unless one is installed), runs Qt's loop until the
  // application ends, and answers the exit code. 1 at once when there is no QApplication or
  // this is not the main thread.
  int run();
  // Starts the application without a loop of its own; false (and nothing started) when there is
  // no QApplication, this is not the main thread, or the application was launched already.
  bool launch();
  // The termination request (the Quit command): asks the delegate and acts on its answer. A
  // request while an answer is pending is ignored.
  void terminate();
  // The delegate's late answer; any thread. Ignored unless an answer is pending.
  void replyToApplicationShouldTerminate(bool shouldTerminate);

  [[nodiscard]] bool isRunning() const;
  [[nodiscard]] bool hasEnded() const;
  [[nodiscard]] bool isAwaitingTerminateReply() const;

  // The application's place in the responder chain (the delegate puts it first among the
  // application's responders).
  [[nodiscard]] std::shared_ptr<Responder> responder() const;
  // Brings every visible window of the application forward, the active one last.
  void arrangeInFront();
  // The dock tile's badge label: shown as the launcher entry's count (empty hides it).
  std::shared_ptr<hxc::BaseError<>> setBadgeLabel(QString const& label);

  struct Impl;

private:
  std::shared_ptr<Impl> _impl;
};

// Delivers every event posted to the main thread so far, and those they post in turn (a few
// rounds), deferred deletions included. For the end of a program, after its loop has returned
// and while the QApplication still exists: a posted closure that holds the last reference to a
// window, a controller or a job lets it go here, with the application whole. Left in the queue,
// it would be destroyed inside QApplication's teardown, which holds the lock of the posted
// events: a destructor that posts (a timer, a deleteLater) would then wait for ever. Main
// thread only; nothing without a QApplication.
void deliverPostedEventsBeforeExit();

// Delivers the posted events as it goes (deliverPostedEventsBeforeExit): made right after the
// QApplication in a program's main, it runs after everything made later in that scope has gone,
// whatever their destructors posted, and before the QApplication does, on every way out of the
// scope (an early return too).
class PostedEventsDeliveryAtExit {
public:
  PostedEventsDeliveryAtExit() = default;
  PostedEventsDeliveryAtExit(PostedEventsDeliveryAtExit const&) = delete;
  PostedEventsDeliveryAtExit& operator=(PostedEventsDeliveryAtExit const&) = delete;
  ~PostedEventsDeliveryAtExit() { deliverPostedEventsBeforeExit(); }
};

} // namespace zdui::appkit
