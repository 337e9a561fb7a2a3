// zd::WorkspaceController: construction, the reactions to outside changes (settings, the
// project record, power, shared locations) and the plain accessors.
#include "core/workspace/WorkspaceController.h"
#include "core/workspace/WorkspaceFileManager.h"

#include <map>
#include <mutex>

#include "common/core/Streams.h"
#include "common/system/AppFolders.h"
#include "common/system/QueueManager.h"
#include "common/system/Queue.h"
#include "core/commands/DocumentStructure.h"
#include "core/commands/ProjectMetadata.h"
#include "core/display/SyncDatabase.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/editor/EditorController.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "core/settings/ExpiryTimer.h"
#include "core/settings/PowerMonitor.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetConsentStore.h"
#include "core/typeset/TypesetSettings.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceFileSystemProxy.h"

namespace zd {

namespace {

// The consent store of the file, one for every project open at the same time: each project's
// own copy of the file would write back only the consents it knew, and the answer given in one
// project would be lost at the save of another. Read again once no project holds it.
std::shared_ptr<TypesetConsentStore> workspaceSharedConsentStore(hxc::String const& path) {
  // Both statics live as long as the process. The mutex covers lookup, creation and registration
  // together, so two projects opening at once cannot each make a store for the same path.
  static std::mutex mutex;
  static std::map<hxc::String, std::weak_ptr<TypesetConsentStore>> stores;
  std::lock_guard lock(mutex);
  // For a path not seen before, operator[] inserts an empty weak pointer, whose lock() gives null
  // just as an expired one does; both cases fall through to making a store.
  if (auto held = stores[path].lock()) {
    return held;
  }
  auto store = std::make_shared<TypesetConsentStore>();
  // A failed init is only logged. The store is registered and returned all the same, so callers
  // never get null from here.
  if (auto error = store->init(path)) {
    hxc::cerr << "[ZDWorkspaceController safeInit] " << error->message << std::endl;
  }
  stores[path] = store;
  return store;
}

} // namespace

WorkspaceController::~WorkspaceController() = default;

// Returns null on success. The order matters: the metadata comes first, the settings are read
// before the typeset controller that takes them, and the first-load block is queued last.
// Observers already registered when an error is returned hold the controller weakly, so they do
// not keep a failed one alive.
std::shared_ptr<hxc::BaseError<>> WorkspaceController::safeInit(std::shared_ptr<Workspace> const& workspace,
                                                               std::shared_ptr<AppController> const& appController) {
  _lastConfigurationWasZendriTeX = false;
  _appController = appController;
  _workspaceRecord = workspace;
  _editCount = 0;
  {
    std::lock_guard lock(_stateMutex);
    _state = kZDWorkspaceControllerStateLoading;
  }
  _mayRequestFolderAccess = true;
  // Because of this, safeInit cannot be called from the constructor; the controller must already
  // be held by a shared pointer.
  auto self = shared_from_this(); // throws for a controller no shared pointer owns
  if (!workspace) {
    return hxc::makeError("WorkspaceController::safeInit: no workspace record");
  }

  // A project whose metadata cannot be made does not open; nothing is lost.
  _projectMetadata = std::make_shared<ProjectMetadata>();
  if (auto error = _projectMetadata->init(workspace->title(), workspace->item())) {
    return hxc::makeError("WorkspaceController::safeInit: the project metadata could not be made", error);
  }
  // The source is asked for the title each time, so a renamed project needs no copying here. It
  // holds the record weakly and gives an empty title once the record is gone.
  _projectMetadata->setWorkspaceTitleSource([titled = std::weak_ptr<Workspace>(workspace)] {
    auto record = titled.lock();
    return record ? record->title() : hxc::String();
  });
  {
    std::lock_guard lock(_parseQueueClearMutex);
    _parseQueueClearBlocks.clear();
  }
  _pendingLinkRequests.clear();
  _controllerObservable = std::make_shared<hxc::BaseObservable<>>();
  // The callbacks below capture this weak pointer. Many are stored in objects the controller
  // itself owns, and a strong capture would form a cycle that keeps both alive.
  std::weak_ptr<WorkspaceController> weak = self;
  _fileManager = std::make_shared<WorkspaceFileManager>();
  (void)_fileManager->init(self, _controllerObservable);
  _fileManagerObserverToken = _fileManager->observable()->addObserverBlock([weak] {
    if (auto controller = weak.lock()) {
      controller->updateMetadata();
    }
  });

  // The editor position the current tab remembers is shown once its document is real.
  _tabPlaceShown = true; // unless there is one to show
  if (auto tab = workspace->currentTabState()) {
    if (auto location = tab->currentEditorState().location) {
      // Cleared before the block is handed over: if the block ran at once, clearing it afterwards
      // would overwrite the true it sets.
      _tabPlaceShown = false;
      location->executeBlockWhenModelNotFake([weak] {
        auto controller = weak.lock();
        if (!controller) {
          return;
        }
        controller->_tabPlaceShown = true;
        // Once the user has edited, jumping to the remembered place would move the view away from
        // their work. The flag is already true by then, so the place counts as dealt with either
        // way.
        if (controller->_ownedEditorController && controller->_ownedEditorController->userHasMadeEdit()) {
          return;
        }
        controller->updateDisplayToMatchCurrentTabState();
      });
    }
  }

  _ownedSyncController = std::make_shared<SyncController>();
  _liveTypesetUpdateTimer = std::make_shared<ExpiryTimer>();
  _liveTypesetUpdateTimer->safeInit([weak] {
    if (auto controller = weak.lock()) {
      controller->updateLivePreviewIfAppropriate();
    }
  });
  // Needs the timer made just above. The same call is repeated on power changes and in
  // settingsChanged.
  updateTypesetExpiryTimerConfiguration();
  if (auto monitor = PowerMonitor::powerMonitor()) {
    _powerStatusObserverToken = monitor->powerStatusObservable()->addObserverBlock([weak] {
      if (auto controller = weak.lock()) {
        controller->updateTypesetExpiryTimerConfiguration();
      }
    });
  }
  _rootFirstParseComplete = false;
  {
    std::lock_guard lock(_loadCountMutex);
    _loadCount = 0;
  }

  // The project's typeset settings, read from the record and written back on every change.
  _typesetSettings = std::make_shared<TypesetSettings>();
  auto recordSettings = workspace->typesetSettings();
  auto stored = recordSettings ? recordSettings->jsonRepresentation() : nullptr;
  // A null, a non-dictionary or an empty dictionary counts as nothing stored and leads to the
  // defaults. The type test must stay first, since the static_cast is valid only for a dictionary.
  if (stored && stored->type() == hxc::JSONObject::Type::Dictionary &&
      !static_cast<hxc::JSONDictionary const&>(*stored).members.empty()) {
    if (auto error = _typesetSettings->initWithJSONRepresentation(stored)) {
      hxc::cerr << "[ZDWorkspaceController safeInit] unreadable typeset settings, using the defaults: "
                << error->message << std::endl;
      // A fresh object replaces the one whose read failed, so no value set before the error is
      // mixed into the defaults.
      _typesetSettings = std::make_shared<TypesetSettings>();
      _typesetSettings->safeInit();
    }
  } else {
    _typesetSettings->safeInit();
  }
  std::weak_ptr<Workspace> weakRecord = workspace;
  std::weak_ptr<TypesetSettings> weakSettings = _typesetSettings;
  // Registered after the settings are loaded, so loading them does not write them back to the
  // record. The settings are captured weakly because they own this observable.
  _typesetSettingsObserverToken = _typesetSettings->observable()->addObserverBlock([weakRecord, weakSettings] {
    auto record = weakRecord.lock();
    auto settings = weakSettings.lock();
    if (record && settings && record->typesetSettings()) {
      record->typesetSettings()->replaceValues(settings->jsonRepresentation());
    }
  });

  // The typeset controller, with the engine's view of the open documents in front of the disk.
  _fileSystemProxy = std::make_shared<WorkspaceFileSystemProxy>();
  _fileSystemProxy->safeInit(self);
  // A copy: values already in _typesetEnvironment win, and the gaps are filled only in the copy.
  // Each field is tested on its own, so supplying just workspaceFiles still leaves the snapshot
  // function to come from the proxy.
  TypesetControllerEnvironment environment = _typesetEnvironment;
  if (!environment.workspaceFiles) {
    environment.workspaceFiles = _fileSystemProxy;
  }
  if (!environment.snapshotWorkspaceFiles) {
    std::weak_ptr<WorkspaceFileSystemProxy> weakProxy = _fileSystemProxy;
    environment.snapshotWorkspaceFiles = [weakProxy] {
      auto proxy = weakProxy.lock();
      return proxy ? proxy->updateContents() : std::vector<WorkspaceFileSystemProxy::Refusal>{};
    };
  }
  if (!_consentStore) {
    // Consent to run code a project brings is kept on this computer only, per project.
    hxc::String const support = hxc::applicationSupportDirectory();
    _consentStore = workspaceSharedConsentStore(
        support.length() > 0 ? support.stringByAppendingPathComponent("TypesetConsent.json") : hxc::String());
  }
  if (!environment.consentStore) {
    environment.consentStore = _consentStore;
  }
  _ownedTypesetController = std::make_shared<TypesetController>();
  // The environment is moved from here and must not be read afterwards. On an error the path
  // handler, the settings and record observers and the first-load block have not been installed
  // yet.
  if (auto error = _ownedTypesetController->safeInit(_typesetSettings, self, std::move(environment))) {
    return hxc::makeError("WorkspaceController::safeInit: the typeset controller could not be made", error);
  }
  updateTypesetControllerConfig();
  _ownedTypesetController->typesetConfigAutosensor()->setShellEscapeQueryBlock(
      [weak](TypesetConfigAutosensor::ConsentQuestion question) {
        if (auto controller = weak.lock()) {
          controller->presentShellEscapeQueryIfAppropriate(question);
        }
      });

  // The handler only queues the work, so the metadata and title are updated on the application
  // queue whatever thread calls it. The weak pointer is locked inside the queued block because the
  // controller may go away before it runs.
  workspace->setPathChangeHandler([weak] {
    hxc::QueueManager::applicationQueue()->dispatch([weak] {
      if (auto controller = weak.lock()) {
        controller->updateMetadata();
        if (controller->_display) {
          controller->_display->updateTitle();
        }
      }
    });
  });
  _settingsObserverToken = Settings::sharedSettings()->observable()->addObserverBlock([weak] {
    if (auto controller = weak.lock()) {
      controller->settingsChanged();
    }
  });
  _workspaceObserverToken = workspace->observable()->addObserverBlock([weak] {
    if (auto controller = weak.lock()) {
      controller->workspaceChanged();
    }
  });
  platformSpecificInit();

  // The first time the parse queue clears, the project is loaded (held strongly until then).
  std::lock_guard lock(_parseQueueClearMutex);
  // The controller owns this list and the block owns the controller, a cycle that lasts until the
  // block is taken off the list. Code that runs the blocks must therefore also remove them.
  _parseQueueClearBlocks.push_back([self] {
    self->_controllerObservable->notify();
    self->parseQueueClearedFirstTime();
    // Exactly one of the two starts the first typesetting: the live preview when that mode is on,
    // otherwise the automatic run.
    if (self->livePreviewMode()) {
      self->updateLivePreviewIfAppropriate();
    } else {
      self->_ownedTypesetController->fireAutotypesetIfAppropriate();
    }
  });
  return nullptr;
}

void WorkspaceController::platformSpecificInit() {
  std::weak_ptr<WorkspaceController> weak = shared_from_this();
  if (auto observable = LocalSharedFileSystem::urlRegistrationObservable()) {
    // The registered location is ignored, since the search paths are reset as a whole whichever
    // one was added.
    _sharedLocationObserverToken = observable->addObserverBlock([weak](hxc::String const&) {
      if (auto controller = weak.lock()) {
        controller->resetSearchPaths();
      }
    });
  }
}

void WorkspaceController::settingsChanged() {
  auto const extensions = Settings::sharedSettings()->ignoredDocumentExtensions();
  // Reparsing is limited to a real change of the list; a change to some other setting skips it.
  // The new list is stored first, so it is in place when the reparse begins.
  if (!(extensions == _ignoredDocumentExtensions)) {
    _ignoredDocumentExtensions = extensions;
    reparseAndFlushUnusedDocuments();
  }
  resetSearchPaths();
  updateMetadata();
  updateTypesetConfiguration();
  updateTypesetExpiryTimerConfiguration();
  if (_display) {
    _display->workspaceControllerSettingsUpdated();
  }
}

// The observable carries no detail of what changed, so the outline markers and the typeset
// configuration are both refreshed for every change of the record.
void WorkspaceController::workspaceChanged() {
  if (_projectMetadata && _projectMetadata->documentStructure()) {
    _projectMetadata->documentStructure()->filterMarkersForWorkspace(_workspaceRecord);
  }
  updateTypesetConfiguration();
}

hxc::String WorkspaceController::logName() const {
  return _workspaceRecord ? _workspaceRecord->title() : hxc::String("(no project)");
}

// Null when there is no root document, so callers must test the result.
std::shared_ptr<DocumentModel> WorkspaceController::rootDocumentModel() {
  auto root = rootDocumentCommon();
  return root ? root->model() : nullptr;
}

// Returns a copy taken under the lock, which may be out of date as soon as the caller has it.
EZDWorkspaceControllerState WorkspaceController::state() {
  std::lock_guard lock(_stateMutex);
  return _state;
}

void WorkspaceController::_dispatchToApplication(Block block) {
  hxc::QueueManager::applicationQueue()->dispatch(std::move(block));
}

} // namespace zd
