/*
 * Builds the single controller on first use, binds its state to a file and subscribes to the
 * save-safety, download, settings and shared-location observables. Observer blocks hold weak
 * pointers and do nothing once their target is gone. The controller list and the display are
 * copied out under the mutex before any call is made on them. Shutting down and closing give each
 * project a numbered slot in a shared answer board, which callbacks mark from other threads and a
 * waiter reads until a time-out.
 */
#include "core/app/AppController.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/DownloadManager.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/app/SaveSafetyTracker.h"
#include "core/documents/BackupManager.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "core/settings/Settings.h"

namespace zd {

namespace {

// Answers of the projects (and the queues) that termination or closing waits for: each slot is
// marked once; waiting stops when all are marked or the time-out has passed.
class AppControllerAnswers {
public:
  // With a count of 0 every wait returns at once, because the test over no slots holds.
  explicit AppControllerAnswers(std::size_t count) : _answered(count, false) {}

  // Marking twice is harmless, and so is marking after the time-out: each callback shares
  // ownership of the board. The slot must be below the count given at construction.
  void mark(std::size_t slot) {
    {
      std::lock_guard lock(_mutex);
      _answered[slot] = true;
    }
    // Two threads may be waiting during termination, one for the projects and one for everything,
    // so waking a single one could miss the right one.
    _condition.notify_all();
  }

  // Waits until the first `count` slots have answered or the time-out has passed.
  void waitForFirst(std::size_t count, std::chrono::milliseconds timeout) {
    // The count may not exceed the number of slots. With 2 projects and the queues' slot, a count
    // of 2 ignores slot 2.
    std::unique_lock lock(_mutex);
    _condition.wait_for(lock, timeout, [this, count] {
      return std::all_of(_answered.begin(), _answered.begin() + static_cast<std::ptrdiff_t>(count),
                         [](bool answered) { return answered; });
    });
  }

  // The slots that did not answer in time.
  std::vector<std::size_t> wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(_mutex);
    _condition.wait_for(lock, timeout, [this] {
      return std::all_of(_answered.begin(), _answered.end(), [](bool answered) { return answered; });
    });
    // Still under the lock, so an answer that slips in just after the time-out counts. With slots
    // 0 and 2 marked out of three, the result is {1}.
    std::vector<std::size_t> silent;
    for (std::size_t slot = 0; slot < _answered.size(); ++slot) {
      if (!_answered[slot]) {
        silent.push_back(slot);
      }
    }
    return silent;
  }

private:
  std::mutex _mutex;
  std::condition_variable _condition;
  // Packed bits: neighbouring slots share memory, so even marks of different slots need the mutex.
  std::vector<bool> _answered;
};

std::shared_ptr<AppController> appControllerShared;
std::once_flag appControllerOnce;

} // namespace

// A failed init returns normally and so spends the once flag: later calls answer null without
// another try. init must not call this function, as it would wait on itself.
std::shared_ptr<AppController> AppController::thisApplication() {
  std::call_once(appControllerOnce, [] {
    auto controller = std::make_shared<AppController>();
    if (auto const error = controller->init()) {
      hxc::cerr << "Could not initialise app controller: " << error->message << std::endl;
      return;
    }
    appControllerShared = controller;
  });
  return appControllerShared;
}

hxc::String AppController::defaultStatePath() {
  return hxc::applicationSupportDirectory().stringByAppendingPathComponent("appstate.json");
}

std::shared_ptr<hxc::BaseError<>> AppController::initWithStatePath(hxc::String const& path) {
  _appState = std::make_shared<AppState>();
  _appState->safeInit();
  auto serialiser = std::make_shared<hxc::Serialiser>();
  if (auto const error = serialiser->init(path, _appState, _appState, hxc::Serialiser::MayCreateMissingFile)) {
    hxc::cerr << "Could not create serialiser for app controller: " << error->message << std::endl;
    hxc::cerr << "Starting from blank app state" << std::endl;
    // A fresh state, so that nothing the failed load may have put into the first one remains. The
    // serialiser stays unset, which is what stateIsSaved reports.
    _appState = std::make_shared<AppState>();
    _appState->safeInit();
  } else {
    _serialiser = serialiser;
  }
  _queue = hxc::QueueManager::createQueue();
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> AppController::init() {
  if (auto const error = initWithStatePath(defaultStatePath())) {
    return error;
  }
  // Needs the controller to be owned by a shared pointer already; shared_from_this throws
  // otherwise.
  std::weak_ptr<AppController> const weakSelf = shared_from_this();
  if (auto const tracker = SaveSafetyTracker::sharedTracker(); tracker && tracker->badStateValue()) {
    std::weak_ptr<hxc::ObservableValue<bool>> const weakValue = tracker->badStateValue();
    _saveSafetyObserverToken = tracker->badStateValue()->observable()->addObserverBlock([weakSelf, weakValue] {
      auto const self = weakSelf.lock();
      auto const value = weakValue.lock();
      if (!self || !value) {
        return;
      }
      if (value->value()) {
        self->enterBadSaveState();
      } else {
        self->leaveBadSaveState();
      }
    });
  }
  if (auto const downloads = hxc::DownloadManager::sharedManager(); downloads && downloads->status()) {
    std::weak_ptr<hxc::DownloadManager> const weakDownloads = downloads;
    if (auto const observable = downloads->status()->observable()) {
      _downloadStatusObserverToken = observable->addObserverBlock([weakSelf, weakDownloads] {
        auto const self = weakSelf.lock();
        auto const manager = weakDownloads.lock();
        if (self && manager) {
          self->downloadStatusDidChange(manager->status()->value() == hxc::DownloadManager::Status::Downloading);
        }
      });
    }
    auto const applyPolicy = [weakDownloads] {
      auto const manager = weakDownloads.lock();
      auto const settings = Settings::sharedSettings();
      if (manager && settings) {
        manager->set3GPolicy(static_cast<hxc::EDownloadManager3GPolicy>(settings->cellularDataPolicy()));
      }
    };
    // Applied once now, since the observer below only covers later changes of the settings.
    applyPolicy();
    if (auto const settings = Settings::sharedSettings(); settings && settings->observable()) {
      _settingsObserverToken = settings->observable()->addObserverBlock(applyPolicy);
    }
  }
  platformSpecificInit();
  return nullptr;
}

void AppController::platformSpecificInit() {
  // Captures the state that exists now, so initWithStatePath has to run first.
  std::weak_ptr<AppState> const weakState = _appState;
  if (auto const observable = LocalSharedFileSystem::urlRegistrationObservable()) {
    _sharedLocationObserverToken = observable->addObserverBlock([weakState](hxc::String) {
      if (auto const state = weakState.lock()) {
        state->flushStaleRecentItems();
      }
    });
  }
}

// Repeated reports are dropped, so the count moves only on a change: true takes it from 0 to 1 and
// shows the display, a second true does nothing, false takes it back to 0 and hides it.
void AppController::downloadStatusDidChange(bool downloadsInProgress) {
  if (downloadsInProgress == _downloadsInProgress) {
    return;
  }
  _downloadsInProgress = downloadsInProgress;
  std::shared_ptr<PlatformAppController> display;
  {
    std::lock_guard lock(_mutex);
    display = _display;
  }
  if (downloadsInProgress) {
    // The count is tested before the display, so it keeps step even while no display is
    // registered.
    if (_networkStatusDisplayCount++ == 0 && display) {
      display->showNetworkStatusDisplay();
    }
  } else if (--_networkStatusDisplayCount == 0 && display) {
    display->hideNetworkStatusDisplay();
  }
}

void AppController::registerDisplay(std::shared_ptr<PlatformAppController> const& display) {
  std::lock_guard lock(_mutex);
  _display = display;
}

void AppController::startPreload() {
  if (!_queue) {
    return;
  }
  // The task captures nothing of the controller and may therefore outlive it.
  _queue->dispatch([] {
    auto const manager = FileSystemManager::globalManager();
    if (!manager) {
      return;
    }
    auto const [item, path, error] = manager->recentDocumentsArchiveDirectory();
    if (error || path.length() == 0) {
      return;
    }
    auto backups = std::make_shared<BackupManager>();
    backups->safeInit(path, nullptr);
    backups->purgeBackups();
  });
}

void AppController::addWorkspaceController(std::shared_ptr<AppWorkspaceController> const& controller) {
  std::lock_guard lock(_mutex);
  _workspaceControllers.push_back(controller);
}

void AppController::workspaceIsClosing(std::shared_ptr<AppWorkspaceController> const& controller) {
  std::lock_guard lock(_mutex);
  if (auto const found = std::find(_workspaceControllers.begin(), _workspaceControllers.end(), controller);
      found != _workspaceControllers.end()) {
    _workspaceControllers.erase(found);
  }
}

// Answers a copy, so a project that calls workspaceIsClosing while a caller walks the list neither
// disturbs the walk nor blocks on the mutex, which is not recursive.
std::vector<std::shared_ptr<AppWorkspaceController>> AppController::workspaceControllers() {
  std::lock_guard lock(_mutex);
  return _workspaceControllers;
}

void AppController::prepareToTerminate(std::function<void()> const& completion) {
  auto const controllers = workspaceControllers();
  // One slot per project and a last one for the queues: 2 projects make 3 slots, and the queues
  // answer in slot 2.
  auto const answers = std::make_shared<AppControllerAnswers>(controllers.size() + 1);
  for (std::size_t slot = 0; slot < controllers.size(); ++slot) {
    controllers[slot]->killAndCall([answers, slot] { answers->mark(slot); });
  }
  auto const queueSlot = controllers.size();
  auto const markQueues = [answers, queueSlot] { answers->mark(queueSlot); };
  if (_queueStopper) {
    // A replacement stopper runs at once on the caller's thread, without waiting for the projects.
    _queueStopper(markQueues);
  } else {
    // The projects first: their typesetting settles through blocks on fresh background queues,
    // which the kill of every queue would drop (a queue made after it starts killed). Killing a
    // queue waits for its running task: on a thread of its own, so that the caller (the main
    // thread) never waits on a task that does not stop, and the time-out below holds.
    std::thread([answers, projects = controllers.size(), timeout = _answerTimeout, markQueues] {
      answers->waitForFirst(projects, timeout);
      hxc::QueueManager::sharedManager()->killAndCall(markQueues);
    }).detach();
  }
  if (!completion) {
    return;
  }
  // Captures copies and not the controller itself, so the thread stays valid if the controller
  // goes first. Its time-out starts at about the same moment as the queue thread's, so the whole
  // wait lasts about one time-out, not two.
  std::thread([answers, controllers, completion, timeout = _answerTimeout] {
    for (auto const slot : answers->wait(timeout)) {
      // The queues' slot lies one past the last project and must not index the list.
      if (slot < controllers.size()) {
        hxc::cerr << "AppController::prepareToTerminate: the project '" << controllers[slot]->logName()
                  << "' did not stop in time; quitting without it" << std::endl;
      } else {
        hxc::cerr << "AppController::prepareToTerminate: the queues did not stop in time; quitting without them"
                  << std::endl;
      }
    }
    completion();
  }).detach();
}

void AppController::closeAllWorkspaces(std::function<void(CloseStatusCode)> const& completion) {
  auto const controllers = workspaceControllers();
  auto const answers = std::make_shared<AppControllerAnswers>(controllers.size());
  for (std::size_t slot = 0; slot < controllers.size(); ++slot) {
    controllers[slot]->closeWorkspaceWithCompletion([answers, slot] { answers->mark(slot); });
  }
  // Blocks the caller, so the projects' answers have to come during the calls above or from other
  // threads. There is no slot for queues here, and each silent slot is a valid index into the
  // copied list.
  for (auto const slot : answers->wait(_answerTimeout)) {
    hxc::cerr << "AppController::closeAllWorkspaces: the project '" << controllers[slot]->logName()
              << "' did not close in time; going on without it" << std::endl;
  }
  if (completion) {
    // Reports closed even when some projects stayed silent.
    completion(CloseStatusClosed);
  }
}

} // namespace zd
