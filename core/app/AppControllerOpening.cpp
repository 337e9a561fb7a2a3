// Opening projects into workspace controllers: validation of the root item, the saved record,
// the recent items, the attempts (up to three, with encoding recovery) and the list of live
// controllers.
#include <atomic>
#include <thread>

#include "common/core/JSONObject.h"
#include "common/core/Reader.h"
#include "common/core/StringFormat.h"
#include "common/core/Streams.h"
#include "common/system/FileUtilities.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/app/AppController.h"

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/app/InputEncSniffing.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/libraries/TemplateManager.h"
#include "core/settings/Action.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/SandboxFlag.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetSettings.h"
#include "core/vanethfs/VanethFileSystem.h"
#include "core/workspace/Workspace.h"
#include "web/Project.h"
#include "web/WorkingCopyPaths.h"

namespace zd {

namespace {

std::shared_ptr<FileSystem> appOpeningFileSystemOf(std::shared_ptr<FileSystemItem> const& item) {
  auto const manager = FileSystemManager::globalManager();
  // Null stands for three cases alike: no manager, no item, or an identifier that no file system
  // answers to. Callers treat them all as a failed open.
  return manager && item ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
}

// The cloud project of an item of an account's cloud-project file system: the path's first
// component names the project, the rest the file in it.
std::optional<CloudProjectReference> appOpeningCloudReference(hxc::String const& account, hxc::String const& path) {
  // Empty and "/" components are left out, so a path with a leading slash gives the same project
  // as one without. The components "P1", "figs", "a.pdf" give project "P1" with "figs" and "a.pdf"
  // joined as the path in it; "P1" alone leaves that path empty.
  std::vector<hxc::String> components;
  for (auto const& component : path.pathComponents()) {
    if (component.length() != 0 && component != "/") {
      components.push_back(component);
    }
  }
  // Without an account or a first component there is nothing to name a project by.
  if (account.length() == 0 || components.empty()) {
    return std::nullopt;
  }
  CloudProjectReference project;
  project.accountIdentifier = account;
  project.projectPubId = components.front();
  for (std::size_t index = 1; index < components.size(); ++index) {
    project.pathInProject = project.pathInProject.stringByAppendingPathComponent(components[index]);
  }
  return project;
}

// The account's cloud-project file system while that account is signed in; null otherwise (a
// file system kept from an account remembered at launch whose sign-in the service no longer
// takes is not one).
std::shared_ptr<VanethFileSystem> appOpeningSignedInCloud() {
  auto const manager = FileSystemManager::globalManager();
  auto const cloud = manager ? std::dynamic_pointer_cast<VanethFileSystem>(manager->vanethFileSystem()) : nullptr;
  auto const account = cloud ? cloud->accountManager() : nullptr;
  // Callers need both the file system and a live sign-in, so one null covers every lack.
  // createControllerForRootItem() still has to compare the identifier, since another account may
  // be the one signed in.
  return account && account->signedIn() ? cloud : nullptr;
}

} // namespace

void AppController::_setWorkspaceTypesetBehaviour(std::shared_ptr<Workspace> const& workspace, int64_t behaviour) {
  auto const recordSettings = workspace ? workspace->typesetSettings() : nullptr;
  if (!recordSettings) {
    return;
  }
  // The record's settings are read into a fresh TypesetSettings, two values are changed there, and
  // the whole is written back key by key. Going through the typed object keeps the stored form the
  // one that TypesetSettings itself produces.
  auto settings = std::make_shared<TypesetSettings>();
  settings->safeInit();
  // An empty dictionary is not read, which leaves a new project with the defaults of the fresh
  // object.
  if (auto const existing = std::dynamic_pointer_cast<hxc::JSONDictionary>(recordSettings->jsonRepresentation());
      existing && !existing->members.empty()) {
    // A failed read is logged and does not stop the method: the behaviour is still set and written
    // back.
    if (auto const error = settings->initWithJSONRepresentation(existing)) {
      hxc::cerr << "AppController::workspaceForItem(): the project's typeset settings could not be read: "
                << error->message << std::endl;
    }
  }
  settings->setAutosenseRequirementsOn(true);
  settings->params()->setBehaviour(static_cast<TypesetBehaviour>(behaviour));
  if (auto const json = std::dynamic_pointer_cast<hxc::JSONDictionary>(settings->jsonRepresentation())) {
    for (auto const& [key, value] : json->members) {
      // Only keys that the typed settings produce are set; other keys of the record are not
      // touched by this loop.
      recordSettings->setValueForKey(key, value);
    }
  }
}

void AppController::setWorkspaceControllerFactory(WorkspaceControllerFactory factory) {
  // The mutex guards the factory, the load callbacks, the display, the notice handler and the
  // controller list. Functions stored under it are copied out and called after it is released, so
  // that they may call back into this class without blocking on it.
  std::lock_guard lock(_mutex);
  _workspaceControllerFactory = std::move(factory);
}

void AppController::setDefaultLoadCallbacks(LoadCallback partial, LoadCallback full) {
  std::lock_guard lock(_mutex);
  _defaultPartialLoadCallback = std::move(partial);
  _defaultFullLoadCallback = std::move(full);
}

AppController::LoadCallback AppController::defaultPartialLoadCallback() {
  std::lock_guard lock(_mutex);
  return _defaultPartialLoadCallback;
}

AppController::LoadCallback AppController::defaultFullLoadCallback() {
  std::lock_guard lock(_mutex);
  return _defaultFullLoadCallback;
}

std::shared_ptr<PlatformAppController> AppController::_currentDisplay() {
  // Returns a copy of the pointer, so the display stays alive for the caller even if the member is
  // replaced meanwhile. It may be null, and each caller checks for that.
  std::lock_guard lock(_mutex);
  return _display;
}

std::shared_ptr<AppWorkspaceController> AppController::workspaceControllerForItem(
    std::shared_ptr<FileSystemItem> const& item) {
  if (!item) {
    return nullptr;
  }
  std::lock_guard lock(_mutex);
  // Items are compared by value, not by pointer, so a newly made item finds the controller of the
  // same file. Controllers whose workspace has no root item, such as untitled projects, can never
  // match.
  for (auto const& controller : _workspaceControllers) {
    auto const workspace = controller ? controller->workspace() : nullptr;
    auto const root = workspace ? workspace->item() : nullptr;
    if (root && *root == *item) {
      return controller;
    }
  }
  return nullptr;
}

// Tells whether an item is a file of a cloud project, in three ways: it lies on the current cloud
// file system; its file system is unknown but an account folder exists for its identifier; or its
// path on disk falls inside a project's working copy. No value means an ordinary file, or no item
// at all.
std::optional<CloudProjectReference> AppController::cloudProjectOfItem(std::shared_ptr<FileSystemItem> const& item) {
  auto const manager = FileSystemManager::globalManager();
  if (!item || !manager) {
    return std::nullopt;
  }
  auto const fileSystem = manager->fileSystemByIdentifier(item->fileSystemIdentifier);
  auto const cloud = std::dynamic_pointer_cast<VanethFileSystem>(manager->vanethFileSystem());
  std::optional<CloudProjectReference> project;
  if (cloud && fileSystem == cloud) {
    project = appOpeningCloudReference(item->fileSystemIdentifier, item->path);
    if (project) {
      // The lookup serves only the title. If it fails, the reference is still good and the title
      // is filled in below.
      if (auto const [found, error] = cloud->projectFromItem(item); found && !error) {
        project->title = found->title;
      }
    }
  } else if (!fileSystem) {
    // Kept from an account that is not signed in now.
    if (zdw::hasAccountFolder(item->fileSystemIdentifier)) {
      project = appOpeningCloudReference(item->fileSystemIdentifier, item->path);
    }
  } else if (auto const owner = zdw::workingCopyOwner(fileSystem->localDiskPathForItem(item))) {
    // The owner of the working copy supplies all four values, so a file opened by its disk path
    // leads to the same project as one picked in the cloud file system.
    project = CloudProjectReference{owner->userPubId, owner->projectPubId, owner->pathInProject, owner->title};
  }
  // The title is shown to the user, so it must not stay empty: the cached title comes next, and
  // the project's identifier is the last resort.
  if (project && project->title.length() == 0) {
    project->title = zdw::cachedProjectTitle(project->accountIdentifier, project->projectPubId);
    if (project->title.length() == 0) {
      project->title = project->projectPubId;
    }
  }
  return project;
}

void AppController::createControllerForRootItem(std::shared_ptr<FileSystemItem> item,
                                                std::shared_ptr<Template> documentTemplate,
                                                LoadCallback const& partial, LoadCallback const& full) {
  // Captures the callback by reference, which holds because this lambda is used only before the
  // method returns. A missing callback is tolerated here, whereas dispatchOpenRequest() refuses to
  // go on without one.
  auto const fail = [&partial](hxc::String const& message) {
    if (partial) {
      partial(nullptr, hxc::makeError(message));
    }
  };
  // A file of a cloud project, however it was named (an item of its file system, one kept while
  // its account was signed in, its working copy on the disk), opens as the cloud project once
  // that account is signed in: never as a copy that nothing sends, whose text the service's
  // replaces at the next open.
  if (auto const project = cloudProjectOfItem(item)) {
    // A null item gives no project and skips every check down to the request, which is how an
    // untitled project is opened.
    auto const cloud = appOpeningSignedInCloud();
    if (!cloud || cloud->identifier() != project->accountIdentifier) {
      hxc::cerr << "AppController::createControllerForRootItem(): " << item->identifier() << " is a file of the cloud project "
                << project->title << ", which opens once its account is signed in." << std::endl;
      if (auto const display = _currentDisplay()) {
        // The second argument is true when some account is signed in but not the project's own,
        // which lets the display tell the two cases apart. The callback gets the matching error
        // below.
        display->cloudProjectAwaitsSignIn(*project, cloud != nullptr);
      }
      return fail(cloud ? hxc::String("\u201C") + project->title +
                              hxc::String("\u201D belongs to another Zendri Vaneth account than the one signed in.")
                        : hxc::String("\u201C") + project->title + hxc::String("\u201D is a cloud project. Sign in to open it."));
    }
    // The reverse of appOpeningCloudReference(): project "P1" with the path "figs/a.pdf" becomes
    // "P1/figs/a.pdf" on the cloud file system. From here on the item is a cloud item, even if the
    // caller passed a file on the disk.
    hxc::String path = project->projectPubId;
    if (project->pathInProject.length() != 0) {
      path = path.stringByAppendingPathComponent(project->pathInProject);
    }
    item = makeFileSystemItem(path, cloud->identifier());
  }
  auto const manager = FileSystemManager::globalManager();
  if (item && manager) {
    auto const cloud = std::dynamic_pointer_cast<VanethFileSystem>(manager->vanethFileSystem());
    if (cloud && item->fileSystemIdentifier == cloud->identifier()) {
      // Any file of a cloud project may have been picked, but a project opens by its root file, so
      // the item is exchanged for the root. This has to precede the search for an open controller,
      // which knows projects by their root item.
      auto const [root, error] = cloud->rootFileItemForPathInProject(item->path);
      if (error || !root) {
        hxc::String const message = error ? error->message : hxc::String("no root item");
        hxc::cerr << "AppController::createControllerForRootItem(): Vaneth file system item seems not to have a root item: "
                  << message << std::endl;
        return fail(hxc::String("Failed to find a root project item for item: ") + message);
      }
      item = root;
    }
  }
  if (item) {
    // Looked up only now, because the steps above may have moved the item to another file system.
    auto const fileSystem = manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
    if (!fileSystem) {
      return fail(hxc::String("No file system found matching identifier ") + item->fileSystemIdentifier);
    }
    auto const [exists, isDirectory] = fileSystem->itemExistsAndIsDirectory(item);
    if (!exists) {
      return fail(hxc::String("File does not exist: ") + item->path);
    }
    if (isDirectory) {
      return fail(hxc::String("Path represents a directory: ") + item->path);
    }
    // In the sandbox a local item is renamed to the shared file system, keeping its path. This
    // comes before the search below, so that the item is compared under the identifier it will be
    // opened with.
    if (macOSSandboxEnabled() && item->fileSystemIdentifier == FileSystem::kIdentifierLocal) {
      item = makeFileSystemItem(item->path, FileSystem::kIdentifierShared);
    }
    if (auto const open = workspaceControllerForItem(item)) {
      // One project, one controller and one record: the open window comes to the front.
      hxc::cerr << "AppController::createControllerForRootItem(): " << item->identifier()
                << " is open already; bringing its window to the front." << std::endl;
      // The open project still moves up in the recent items. Neither load callback is called on
      // this path, since nothing is loaded.
      _appState->promoteRecentItem(item);
      if (auto const display = _currentDisplay()) {
        display->revealWorkspaceControllerDisplay(open->workspaceDisplay());
      }
      return;
    }
  }
  OpenRequest request;
  request.workspace = workspaceForItem(item);
  request.documentTemplate = std::move(documentTemplate);
  request.partialLoadCallback = partial;
  request.fullLoadCallback = full;
  dispatchOpenRequest(std::move(request));
}

std::shared_ptr<Workspace> AppController::workspaceForItem(std::shared_ptr<FileSystemItem> const& item) {
  // A cached record is returned as it is, so the default behaviour below is applied only to a
  // record made here and does not reset one already in use.
  if (auto cached = Workspace::cachedWorkspaceForItem(item)) {
    return cached;
  }
  auto workspace = std::make_shared<Workspace>();
  workspace->safeInit(item);
  auto const settings = Settings::sharedSettings();
  // Live typesetting is the default, also when there are no settings. With it switched off for new
  // projects, the choice is automatic if the user wants automatic typesetting and manual
  // otherwise.
  TypesetBehaviour behaviour = TypesetBehaviourLive;
  if (settings && settings->zendriTeXSwitchedOffForNewProjects()) {
    behaviour = settings->alwaysAutoTypeset() ? TypesetBehaviourAutomatic : TypesetBehaviourManual;
  }
  _setWorkspaceTypesetBehaviour(workspace, behaviour);
  return workspace;
}

void AppController::dispatchOpenRequest(OpenRequest request) {
  // The partial callback is the only way to report the outcome, so a request without one is
  // dropped with a log line.
  if (!request.partialLoadCallback) {
    hxc::cerr << "AppController::dispatchOpenRequest: No partial load handler for the workspace in the open request."
              << std::endl;
    return;
  }
  if (!request.workspace) {
    request.partialLoadCallback(nullptr, hxc::makeError("Failed to open document: no project record."));
    return;
  }
  if (auto const item = request.workspace->item()) {
    // Done before the outcome is known, and once per request rather than once per attempt.
    _appState->promoteRecentItem(item);
  }
  auto const self = shared_from_this();
  // Copied out because the request is moved away at the end, while the handlers still need the
  // callback.
  LoadCallback const partial = request.partialLoadCallback;
  auto const unknown = [](char const* handler, EZDDocumentOpenCode code) {
    hxc::cerr << "AppController::dispatchOpenRequest(): " << handler << " attempt reported the unknown open code "
              << static_cast<int64_t>(code) << "; taken as a failure." << std::endl;
  };
  // The handlers are built last to first, since each one captures its successor. A root that is
  // unreadable and names no encoding goes like this: the first handler asks for sniffing, sniffing
  // answers "unreadable" to the second without an attempt, the second offers Latin-1, and the
  // third reports how that ended.
  OpenResultHandler const third = [partial, unknown](EZDDocumentOpenCode code,
                                                     std::shared_ptr<AppWorkspaceController> controller) {
    if (code == EZDDocumentOpenCodeOpened) {
      return partial(std::move(controller), nullptr);
    }
    // These two codes are expected failures. Any other code is logged and then treated as a
    // failure too, so the caller still gets an answer.
    if (code != EZDDocumentOpenCodeEncodingUnreadable && code != EZDDocumentOpenCodeFailed) {
      unknown("third", code);
    }
    partial(nullptr, hxc::makeError("Failed to open document (DocumentOpenCodeEncodingFailure)"));
  };
  OpenResultHandler const second = [self, request, partial, third, unknown](
                                       EZDDocumentOpenCode code, std::shared_ptr<AppWorkspaceController> controller) {
    if (code == EZDDocumentOpenCodeOpened) {
      return partial(std::move(controller), nullptr);
    }
    if (code == EZDDocumentOpenCodeEncodingUnreadable) {
      auto const [latin1, converted] = hxc::platformEncodingFromHXCEncoding(hxc::Encoding::ISOLatin1);
      if (!converted) {
        hxc::cerr << "dispatchOpenRequest(): failed to convert iso latin1 to platform encoding" << std::endl;
        return partial(nullptr, hxc::makeError("Failed to open document (DocumentOpenCodeEncodingFailure) when "
                                               "unable to convert platform encoding"));
      }
      // Starts from the request as first dispatched, so an encoding tried in the second attempt is
      // not carried over.
      OpenRequest retry = request;
      retry.unsafeMode = true;
      return self->tryFallbackEncodingAndOpen(std::move(retry), latin1, third);
    }
    if (code != EZDDocumentOpenCodeFailed) {
      unknown("second", code);
    }
    partial(nullptr, hxc::makeError("Failed to open document (DocumentOpenCodeFailure-2)"));
  };
  OpenResultHandler const first = [self, request, partial, second, unknown](
                                      EZDDocumentOpenCode code, std::shared_ptr<AppWorkspaceController> controller) {
    if (code == EZDDocumentOpenCodeOpened) {
      return partial(std::move(controller), nullptr);
    }
    if (code == EZDDocumentOpenCodeEncodingUnreadable) {
      // Retries run in unsafe mode, which tryCreateControllerForOpenRequest() passes on to the new
      // controller.
      OpenRequest retry = request;
      retry.unsafeMode = true;
      return self->trySniffingEncodingAndOpen(std::move(retry), second);
    }
    if (code != EZDDocumentOpenCodeFailed) {
      unknown("first", code);
    }
    hxc::cerr << "AppController::dispatchOpenRequest(): Failed to open" << std::endl;
    (void)UserAlert::alertWithTitleText("Zendri", GLM()->failedToOpenDocument());
    // Only a plain failure of the first attempt shows the alert just above; the later handlers
    // report through the callback alone.
    partial(nullptr, hxc::makeError("Failed to open document (DocumentOpenCodeFailure-1)"));
  };
  // The handlers hold their own copies of the request, so moving it here does not empty theirs.
  tryCreateControllerForOpenRequest(std::move(request), first);
}

// One attempt to open: fetch the root file if there is one, make a controller, start its load, and
// pass the resulting code to the handler. Each retry comes through here again with a changed
// request and gets a new controller.
void AppController::tryCreateControllerForOpenRequest(OpenRequest request, OpenResultHandler handler) {
  auto const self = shared_from_this();
  auto const item = request.workspace ? request.workspace->item() : nullptr;
  if (auto const display = _currentDisplay()) {
    // Progress 0 and 1 are reported at the start of each attempt; 2 follows from the fail block or
    // when the full load is done.
    display->updateLoadProgress(0, item);
    display->updateLoadProgress(1, item);
  }
  auto const fail = [self, item, handler] {
    handler(EZDDocumentOpenCodeFailed, nullptr);
    if (auto const display = self->_currentDisplay()) {
      display->updateLoadProgress(2, item);
    }
  };
  // Runs at once for a project without a root item, otherwise after the root file has been found
  // on the disk. It captures copies, because it may run after this method has returned.
  auto const create = [self, request, handler, item, fail] {
    WorkspaceControllerFactory factory;
    {
      std::lock_guard lock(self->_mutex);
      // Copied under the lock and called outside it, as the factory receives this object and may
      // use methods that take the same lock.
      factory = self->_workspaceControllerFactory;
    }
    auto const controller = factory ? factory(request.workspace, self) : nullptr;
    if (!controller) {
      hxc::cerr << "AppController::tryCreateControllerForOpenRequest(): no workspace controller could be made."
                << std::endl;
      return fail();
    }
    // The mode and the encoding must be set before the load is started at the end of this block,
    // or the root would be read without them.
    if (request.unsafeMode) {
      controller->markWorkspaceControllerAsOperatingInUnsafeMode();
    }
    if (request.encoding) {
      controller->setRootDocumentEncoding(*request.encoding);
    }
    // Shared by both handlers below, which may outlive this call.
    auto const opened = std::make_shared<std::atomic<int>>(0); // 0 waiting, 1 open, 2 failed
    auto const documentTemplate = request.documentTemplate;
    auto const fullLoadCallback = request.fullLoadCallback;
    // The open handler holds the controller until it has answered: a failed attempt's controller
    // is closed and then dropped; an open one lives on in the list.
    auto openHandler = [self, controller, handler, opened, documentTemplate](EZDDocumentOpenCode code) {
      int expected = 0;
      // Only the change from 0 succeeds, so the first answer settles the attempt. A second one
      // would otherwise add the controller again or start another retry.
      if (!opened->compare_exchange_strong(expected, code == EZDDocumentOpenCodeOpened ? 1 : 2)) {
        hxc::cerr << "AppController::tryCreateControllerForOpenRequest(): the project '" << controller->logName()
                  << "' answered its open twice; the second answer is ignored." << std::endl;
        return;
      }
      if (code != EZDDocumentOpenCodeOpened) {
        // The failed controller is told to close before the handler runs, because the handler may
        // go straight on to the next attempt with a controller of its own.
        controller->closeWorkspaceWithCompletion({});
        return handler(code, nullptr);
      }
      // Listed before the handler reports success, so that a callback which looks for the
      // project's controller can find it.
      self->addWorkspaceController(controller);
      // The template goes in after the root has opened, since loading would replace the text, and
      // before the caller hears of the project.
      if (documentTemplate) {
        if (auto const root = controller->rootDocumentCommon()) {
          if (auto const model = root->model()) {
            model->setContents(documentTemplate->templateContents());
          }
          root->setExtensionHint(documentTemplate->fileExtension());
        }
      }
      handler(EZDDocumentOpenCodeOpened, controller);
    };
    // The full load handler is given to the controller itself, so a strong reference in it would
    // keep the controller alive through its own handler.
    std::weak_ptr<AppWorkspaceController> const weakController = controller;
    auto fullLoadHandler = [self, item, opened, fullLoadCallback, weakController] {
      // Counts only after the open was accepted; a full load reported by a failed attempt must not
      // reach the caller.
      if (opened->load() != 1) {
        return;
      }
      if (auto const display = self->_currentDisplay()) {
        display->updateLoadProgress(2, item);
      }
      auto const controller = weakController.lock();
      if (fullLoadCallback && controller) {
        fullLoadCallback(controller, nullptr);
      }
    };
    controller->initiateOpenFromRootDocumentFullLoadHandler(std::move(openHandler), std::move(fullLoadHandler));
  };
  if (!item) {
    return create();
  }
  auto const fileSystem = appOpeningFileSystemOf(item);
  if (!fileSystem) {
    hxc::cerr << "AppController::tryCreateControllerForOpenRequest() File system nil." << std::endl;
    return fail();
  }
  // The file system can answer through the completion and through its return value. Whoever sets
  // this flag first decides, so the handler is not run for both.
  auto const answered = std::make_shared<std::atomic<bool>>(false);
  auto const onOpened = [fileSystem, item, create, fail](FileSystem::Item opened, FileSystem::Error error) {
    if (error) {
      hxc::cerr << "[Workspace Initialisation] Error opening document " << item->identifier() << ": " << error->message
                << std::endl;
      return fail();
    }
    if (!opened) {
      hxc::cerr << "[Workspace Initialisation] File system item open request returned nil for document: "
                << item->identifier() << std::endl;
      return fail();
    }
    // A controller is made only if the file is really there on the local disk. For a cloud file
    // that means its local copy, so success reported by the file system is not enough.
    hxc::String const localPath = fileSystem->localDiskPathForItem(opened);
    if (!hxc::fileExistsAtPath(localPath)) {
      hxc::cerr << "[Workspace Initialisation] Local copy of " << opened->identifier() << " does not exist at "
                << localPath << std::endl;
      return fail();
    }
    create();
  };
  // A cloud file opens on a background queue; the project (its documents and its window) is made
  // on the application queue all the same. A file that opens at once goes on at once.
  auto const caller = std::this_thread::get_id();
  // An answer on the calling thread, as when the file opens during the call itself, is handled on
  // the spot. One from another thread is posted to the application queue, with the item and error
  // copied into the block.
  auto const completion = [answered, onOpened, caller](FileSystem::Item opened, FileSystem::Error error) {
    if (answered->exchange(true)) {
      return;
    }
    if (std::this_thread::get_id() == caller) {
      return onOpened(opened, error);
    }
    hxc::QueueManager::applicationQueue()->dispatch([onOpened, opened, error] { onOpened(opened, error); });
  };
  // The flag is touched only when an error came back. Setting it here also silences a completion
  // that arrives later.
  if (auto const error = fileSystem->openFileAtPath(item->path, completion); error && !answered->exchange(true)) {
    hxc::cerr << "[Workspace Initialisation] Error opening document " << item->identifier() << ": " << error->message
              << std::endl;
    fail();
  }
}

void AppController::registerFreshlySavedItem(std::shared_ptr<FileSystemItem> const& item) {
  if (item) {
    _appState->promoteRecentItem(item);
  }
}

void AppController::revealFolderInBrowser(std::shared_ptr<FileSystemItem> const& item,
                                          std::function<void(bool)> const& completion) {
  // The completion tells whether there was an item to go to; true does not depend on a display
  // being present.
  if (!item) {
    if (completion) {
      completion(false);
    }
    return;
  }
  if (auto const display = _currentDisplay()) {
    display->navigateToItem(item);
  }
  if (completion) {
    completion(true);
  }
}

// ---- Encoding recovery ----

void AppController::trySniffingEncodingAndOpen(OpenRequest request, OpenResultHandler handler) {
  // Looks for the encoding named in the root file and retries with it. The two failure codes steer
  // the chain: "failed" ends it, when the file cannot be reached or the user cancels, while
  // "unreadable" lets the second handler go on to the Latin-1 fallback.
  auto const item = request.workspace ? request.workspace->item() : nullptr;
  if (!item) {
    hxc::cerr << "AppController::trySniffingEncodingAndOpen(): the project has no root file to read." << std::endl;
    return handler(EZDDocumentOpenCodeFailed, nullptr);
  }
  auto const fileSystem = appOpeningFileSystemOf(item);
  if (!fileSystem) {
    hxc::cerr << "AppController::trySniffingEncodingAndOpen() File system nil." << std::endl;
    return handler(EZDDocumentOpenCodeFailed, nullptr);
  }
  auto const reader = hxc::readerFromPath(fileSystem->localDiskPathForItem(item));
  if (!reader) {
    return handler(EZDDocumentOpenCodeFailed, nullptr);
  }
  hxc::String const option = sniffInputEnc(*reader);
  // No option found and an option that maps to no encoding are treated alike, as is an encoding
  // without a platform number below: each leads to the fallback.
  auto const encoding = option.length() > 0 ? encodingForInputEncOption(option) : std::nullopt;
  if (!encoding) {
    return handler(EZDDocumentOpenCodeEncodingUnreadable, nullptr);
  }
  auto const [number, converted] = hxc::platformEncodingFromHXCEncoding(*encoding);
  if (!converted) {
    return handler(EZDDocumentOpenCodeEncodingUnreadable, nullptr);
  }
  hxc::String const name = Settings::titleForExtendedEncoding(number);
  auto const self = shared_from_this();
  if (opensUnattended()) {
    // The document names its encoding: no one needs to confirm it.
    _noteUnattendedChoice("AppController::trySniffingEncodingAndOpen()",
                          hxc::String("the root is not in the chosen encoding; its \\usepackage[") + option +
                              hxc::String("]{inputenc} names ") + name + hxc::String(", which it is opened with."));
    return _acceptEncoding(std::move(request), number, "AppController::trySniffingEncodingAndOpen()", handler);
  }
  // A button's title is no sentence: the catalogue's full stop goes.
  hxc::String title = hxc::sprintF(GLM()->tryWithWildcard(), name);
  // Only one full stop at the end is removed: "Try with X." becomes "Try with X".
  if (title.hasSuffix(hxc::String("."))) {
    title = title.substringToIndex(title.length() - 1);
  }
  // The action may run long after this method has returned, so it holds its own copies of the
  // request and handler and keeps the app controller alive. Either button answers the handler,
  // directly or through a new attempt.
  auto const yes = Action::actionWithTitleIconBlock(
      title, hxc::String(), [self, request, number, handler] {
        self->_acceptEncoding(request, number, "AppController::trySniffingEncodingAndOpen()", handler);
      });
  auto const no = Action::actionWithTitleIconBlock(GLM()->cancel(), hxc::String(),
                                                   [handler] { handler(EZDDocumentOpenCodeFailed, nullptr); });
  (void)UserAlert::alertWithTitleTextYesButtonNoButton(
      GLM()->failedToOpenDocument(), hxc::sprintF(GLM()->tryAgainInputEncWithWildcard(), option, name), yes, no);
}

void AppController::setUnattendedNoticeHandler(std::function<void(hxc::String const&)> handler) {
  // An empty function is allowed and turns the notices off; the log line is written all the same.
  std::lock_guard<std::mutex> lock(_mutex);
  _unattendedNotice = std::move(handler);
}

void AppController::_noteUnattendedChoice(hxc::String const& where, hxc::String const& text) {
  hxc::cerr << where << ": " << text << std::endl;
  // Copied under the lock and called after it, so the notice may itself set a new handler without
  // a deadlock.
  std::function<void(hxc::String const&)> notice;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    notice = _unattendedNotice;
  }
  if (notice) {
    notice(text);
  }
}

// Works like the sniffing attempt, but with an encoding chosen by the caller, so the file is not
// read here. In the chain it is called with Latin-1, in which every byte stands for some
// character.
void AppController::tryFallbackEncodingAndOpen(OpenRequest request, hxc::PlatformEncoding encoding,
                                               OpenResultHandler handler) {
  hxc::String const name = Settings::titleForExtendedEncoding(encoding);
  auto const self = shared_from_this();
  if (opensUnattended()) {
    _noteUnattendedChoice("AppController::tryFallbackEncodingAndOpen()",
                          hxc::String("the root is neither in the chosen encoding nor names its own; it is opened with "
                                      "the fallback encoding, ") +
                              name + hxc::String("."));
    return _acceptEncoding(std::move(request), encoding, "AppController::tryFallbackEncodingAndOpen()", handler);
  }
  auto const yes = Action::actionWithTitleIconBlock(
      hxc::String("Try with ") + name, hxc::String(), [self, request, encoding, handler] {
        self->_acceptEncoding(request, encoding, "AppController::tryFallbackEncodingAndOpen()", handler);
      });
  // Cancelling reaches the third handler as a failure, which ends the chain with an error to the
  // caller.
  auto const no = Action::actionWithTitleIconBlock(GLM()->cancel(), hxc::String(),
                                                   [handler] { handler(EZDDocumentOpenCodeFailed, nullptr); });
  (void)UserAlert::alertWithTitleTextYesButtonNoButton(
      GLM()->failedToOpenDocument(), hxc::sprintF(GLM()->tryAgainEncodingFallback(), name), yes, no);
}

void AppController::_acceptEncoding(OpenRequest request, hxc::PlatformEncoding encoding, char const* origin,
                                    OpenResultHandler handler) {
  // The encoding belongs to this document alone: the user's setting and the other open projects
  // are left as they are.
  hxc::cerr << origin << ": opening the document with encoding " << static_cast<int64_t>(encoding) << std::endl;
  // The encoding travels in the request and is set on the new controller's root document. The
  // origin text serves only the log.
  request.encoding = encoding;
  tryCreateControllerForOpenRequest(std::move(request), std::move(handler));
}

} // namespace zd
