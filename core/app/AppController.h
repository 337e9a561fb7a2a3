// zd::AppController: the process-wide root of the application core: the application state bound
// to "appstate.json", the live workspace controllers, the platform display and a serial queue
// for the preload; orderly termination and closing of every project.
//
// One per process (thisApplication). workspaceControllers is guarded by the mutex, held only to
// read or change the list: calls into workspace controllers are made on a copy, without it.
// Termination and closing wait for the projects' answers with a time-out, log every project
// that did not answer, and go on: one stuck project never keeps the application from quitting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "common/core/Serialiser.h"
#include "common/core/String.h"
#include "core/app/AppState.h"
#include "core/app/AppWorkspaceController.h"

namespace hxc {
class Queue;
}

namespace zd {

class AppController : public std::enable_shared_from_this<AppController> {
public:
  enum CloseStatusCode : int32_t {
    CloseStatusClosed = 0,
    CloseStatusCancelled = 1,
  };
  // Stops every queue of the process, then calls the function.
  using QueueStopper = std::function<void(std::function<void()>)>;

  AppController() = default;
  AppController(AppController const&) = delete;
  AppController& operator=(AppController const&) = delete;

  // The one controller, made and initialised on first call; null when initialisation failed.
  [[nodiscard]] static std::shared_ptr<AppController> thisApplication();
  // "appstate.json" in the application-support folder.
  [[nodiscard]] static hxc::String defaultStatePath();

  // Binds a fresh state to the file at the path: a missing or unreadable file starts empty (an
  // unreadable one is moved aside by the serialiser); a file whose content the state rejects
  // is left untouched and the run keeps an unsaved blank state.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithStatePath(hxc::String const& path);
  // initWithStatePath of defaultStatePath, then the observers on the process's services: the
  // download status (network status display) and the settings (the cellular-data policy handed
  // to the download manager).
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init();

  // The network-status observer: counts the reasons to show the network status display and
  // shows or hides it when the count leaves or reaches 0. Runs on the application queue.
  void downloadStatusDidChange(bool downloadsInProgress);
  // Re-examines the recent items whenever a shared location is registered or dropped.
  void platformSpecificInit();
  [[nodiscard]] int64_t networkStatusDisplayCount() const { return _networkStatusDisplayCount; }

  void registerDisplay(std::shared_ptr<PlatformAppController> const& display);
  [[nodiscard]] std::shared_ptr<AppState> state() const { return _appState; }
  [[nodiscard]] bool stateIsSaved() const { return _serialiser != nullptr; }
  // Queues the purge of old document backups on the controller's queue.
  void startPreload();

  // The list of live workspace controllers, in the order they opened.
  void addWorkspaceController(std::shared_ptr<AppWorkspaceController> const& controller);
  void workspaceIsClosing(std::shared_ptr<AppWorkspaceController> const& controller);
  [[nodiscard]] std::vector<std::shared_ptr<AppWorkspaceController>> workspaceControllers();

  // How long termination and closing wait for the projects and the queues (10 s by default).
  void setAnswerTimeout(std::chrono::milliseconds timeout) { _answerTimeout = timeout; }
  // Replaces the stopping of the process's queues (the queue manager's); for tests.
  void setQueueStopper(QueueStopper stopper) { _queueStopper = std::move(stopper); }

  // Stops every project's typesetting and every queue; returns at once. The completion runs on
  // a thread of its own once all have answered or the time-out has passed (what did not answer
  // is logged). An empty completion: the stops go ahead and nobody waits.
  void prepareToTerminate(std::function<void()> const& completion);
  // Asks every project to close and waits (up to the time-out) until they have, logging those
  // that did not answer, then calls the completion with CloseStatusClosed on the caller's thread.
  void closeAllWorkspaces(std::function<void(CloseStatusCode)> const& completion);

private:
  std::shared_ptr<hxc::Serialiser> _serialiser;
  std::shared_ptr<AppState> _appState;
  std::shared_ptr<PlatformAppController> _display; // guarded by _mutex
  int64_t _networkStatusDisplayCount = 0;
  bool _downloadsInProgress = false;
  std::shared_ptr<hxc::Deferred> _settingsObserverToken;
  std::shared_ptr<hxc::Deferred> _downloadStatusObserverToken;
  std::shared_ptr<hxc::Deferred> _sharedLocationObserverToken;
  std::vector<std::shared_ptr<AppWorkspaceController>> _workspaceControllers; // guarded by _mutex
  std::shared_ptr<hxc::Queue> _queue;
  std::mutex _mutex;
  std::chrono::milliseconds _answerTimeout{10000};
  QueueStopper _queueStopper;
};

} // namespace zd
