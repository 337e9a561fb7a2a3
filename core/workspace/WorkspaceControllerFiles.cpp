// The workspace controller's offer to create a missing included file. A file is offered once per
// path over the application's life; inside the project folder the question names the path as
// written, outside it names the full path, so the user sees where the file would go. The file
// is made with O_EXCL: an existing file (made by hand meanwhile, or a link put in its place) is
// never opened, truncated or followed.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/core/Streams.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/app/AppController.h"
#include "core/app/AppState.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/settings/Action.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/settings/LocalisationManager.h"
#include "core/settings/Settings.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"

namespace zd {

bool WorkspaceController::pathIsInsideFolder(hxc::String const& path, hxc::String const& folder) {
  std::error_code error;
  // weakly_canonical resolves the links of the part that exists and ".." everywhere.
  std::filesystem::path const resolvedFolder = std::filesystem::weakly_canonical(folder.getStdString(), error);
  if (error) {
    return false;
  }
  std::filesystem::path const resolved = std::filesystem::weakly_canonical(path.getStdString(), error);
  if (error) {
    return false;
  }
  auto f = resolvedFolder.begin();
  auto p = resolved.begin();
  for (; f != resolvedFolder.end(); ++f, ++p) {
    if (f->empty()) {
      continue; // a trailing separator
    }
    if (p == resolved.end() || *p != *f) {
      return false;
    }
  }
  return p != resolved.end();
}

std::shared_ptr<hxc::BaseError<>> WorkspaceController::createMissingIncludedFile(hxc::String const& path) {
  std::error_code folderError;
  std::filesystem::create_directories(std::filesystem::path(path.getStdString()).parent_path(), folderError);
  int const descriptor = ::open(path.getStdString().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (descriptor < 0) {
    if (errno == EEXIST) {
      return nullptr; // already there: its contents stay
    }
    return hxc::makeError(hxc::String("Could not create '") + path + "': " + std::strerror(errno));
  }
  if (::close(descriptor) != 0) {
    return hxc::makeError(hxc::String("Could not finish '") + path + "': " + std::strerror(errno));
  }
  return nullptr;
}

void WorkspaceController::handleAutocreateMissingParserFile(MissingParserFile const& file) {
  int64_t const type = file.includeFileType;
  if (type < 0 || type > 2) {
    return;
  }
  hxc::String const extension = file.path.pathExtension().lowercase();
  if (extension.length() > 0) {
    if (extension != "tex" && extension != "bib") {
      return;
    }
    if (Settings::sharedSettings()->shouldIgnoreExtension(extension)) {
      return;
    }
  }
  std::string const raw = file.path.getStdString();
  if (raw.find_first_of("@\\#$") != std::string::npos) {
    return;
  }
  hxc::String written = file.path;
  while (written.hasPrefix("./")) {
    written = written.substring(2, static_cast<unsigned long>(-1));
  }
  auto rootItem = workspaceItem();
  if (!rootItem) {
    return;
  }
  auto parent = rootItem->parent();
  if (!parent) {
    hxc::cerr << "WorkspaceController::handleAutocreateMissingParserFile: null root parent" << std::endl;
    return;
  }
  hxc::String targetPath = written.pathIsAbsolute() ? written : parent->path.stringByAppendingPathComponent(written);
  if (targetPath.pathExtension().length() == 0) {
    targetPath = targetPath.stringByAppendingPathExtension(type == 0 ? "tex" : "bib");
  }
  auto target = makeFileSystemItem(targetPath, parent->fileSystemIdentifier);
  if (_autocreateQueriesSuppressed) {
    return;
  }
  // In a project edited together, the question goes to whoever typed the include: one that a
  // collaborator's edit brought is theirs to answer, and asked of both, the second Create found
  // the first one's file.
  auto const model = file.location ? file.location->model() : nullptr;
  auto const document = model ? model->documentCommon() : nullptr;
  if (document && document->rangeCameFromCollaborator(file.location->range())) {
    return;
  }
  auto fileSystem = FileSystemManager::globalManager()->fileSystemByIdentifier(parent->fileSystemIdentifier);
  if (fileSystem && fileSystem->itemExistsAndIsDirectory(target).first) {
    // The project has the file; only its contents have not reached this computer yet (a cloud
    // project's file still coming down). The parse finds it once it is here: nothing to create.
    return;
  }
  auto appState = _autocreateAppState;
  if (!appState) {
    auto application = AppController::thisApplication();
    appState = application ? application->state() : nullptr;
  }
  hxc::String const key = target->identifier().lowercase();
  if (appState) {
    if (!appState->canAskAboutPath(key)) {
      return;
    }
    appState->neverAskAboutPath(key);
  }
  // A project on the local disk gets its file made there directly (no symbolic link followed,
  // an existing file kept); any other project's file system makes it (a cloud project's file is
  // created in the cloud project, not only in this computer's copy of it).
  bool const localDisk = dynamic_cast<LocalFileSystem const*>(fileSystem.get()) != nullptr;
  hxc::String const diskPath = localDisk ? fileSystem->localDiskPathForItem(target) : hxc::String();
  hxc::String const diskFolder = localDisk ? fileSystem->localDiskPathForItem(parent) : hxc::String();
  // Outside the project folder the user is shown exactly where the file would be made; any other
  // file system's path (a cloud project's begins with the project's id) is the program's own,
  // and the user is shown the path as written.
  bool const inside = localDisk && pathIsInsideFolder(diskPath, diskFolder);
  hxc::String const shownPath = !localDisk || inside ? written : diskPath;

  auto* strings = LocalisationManager::global();
  std::weak_ptr<WorkspaceController> weak = shared_from_this();
  hxc::String const failedPath = localDisk ? diskPath : written;
  auto create = Action::actionWithTitleIconBlock(strings->create(), hxc::String(), [weak, target, diskPath, failedPath] {
    auto controller = weak.lock();
    if (!controller) {
      return;
    }
    std::shared_ptr<hxc::BaseError<>> error;
    if (diskPath.length() > 0) {
      error = createMissingIncludedFile(diskPath);
    } else if (auto system = FileSystemManager::globalManager()->fileSystemByIdentifier(target->fileSystemIdentifier)) {
      // A file there by now (made meanwhile by a collaborator, or by hand) needs no creating.
      if (!system->itemExistsAndIsDirectory(target).first) {
        if (auto folder = target->parent()) {
          (void)system->createDirectoryAtPath(folder->path);
        }
        error = system->createFileAtPath(target->path);
        if (error && system->itemExistsAndIsDirectory(target).first) {
          error = nullptr;
        }
      }
    } else {
      error = hxc::makeError(hxc::String("No file system for ") + target->path);
    }
    if (error) {
      hxc::cerr << "[ZDSubfileCache autoCreateFile:] " << error->message << std::endl;
      auto* texts = LocalisationManager::global();
      (void)UserAlert::alertWithTitleText(
          texts->failedToCreateFile(),
          texts->failedToCreateIncludedFileWithName().stringByReplacingAllOccurences("%@", failedPath));
      return;
    }
    controller->_dispatchToApplication([weak] {
      if (auto again = weak.lock()) {
        again->didCreateNewFile();
      }
    });
  });
  auto no = Action::actionWithTitleIconBlock(strings->no(), hxc::String(), nullptr);
  auto ignoreAll = Action::actionWithTitleIconBlock(strings->ignoreAll(), hxc::String(), [weak] {
    auto controller = weak.lock();
    if (!controller) {
      return;
    }
    controller->_autocreateQueriesSuppressed = true;
    for (uint64_t const identifier : controller->_autocreateQueriedKeys) {
      UserAlert::cancelQueuedAlert(identifier);
    }
  });
  uint64_t const identifier = UserAlert::alertWithTitleTextYesButtonNoButtonOtherButton(
      strings->includedFileDoesNotExist(),
      strings->includedFileDoesNotExistDetailWithName().stringByReplacingAllOccurences("%@", shownPath), create, no,
      ignoreAll);
  _autocreateQueriedKeys.insert(identifier);
}

// ---- Folders of missing included files ----

// Each watched folder with the names it held when last looked at, and, by the path of the model
// that names them, where its missing included files would lie.
struct WorkspaceController::MissingIncludeWatches {
  struct Folder {
    std::shared_ptr<FileSystem::FolderWatcher> watcher;
    std::shared_ptr<hxc::Deferred> token;
    std::set<hxc::String> names;
  };
  std::map<hxc::String, Folder> folders;
  std::map<hxc::String, std::vector<std::shared_ptr<FileSystemItem>>> filesByModelPath;
  // A change already on its way to the application queue: a burst of them is looked at once.
  std::atomic<bool> changeQueued{false};
};

namespace {

std::set<hxc::String> workspaceFolderEntryNames(std::shared_ptr<FileSystem> const& fileSystem,
                                                std::shared_ptr<FileSystemItem> const& folder) {
  std::set<hxc::String> names;
  auto const [entries, error] = fileSystem->contentsOfDirectory(folder);
  if (!error) {
    for (auto const& entry : entries) {
      if (entry) {
        names.insert(entry->path.lastPathComponent());
      }
    }
  }
  return names;
}

// Whether the folder's entries hold the next step to the file: the folder on its way, or the
// file itself, with or without an extension.
bool workspaceFolderHoldsWayTo(std::set<hxc::String> const& names, hxc::String const& step, bool last) {
  for (auto const& name : names) {
    if (name == step || (last && name.hasPrefix(step + hxc::String(".")))) {
      return true;
    }
  }
  return false;
}

} // namespace

void WorkspaceController::_watchForMissingIncludesOfModel(std::shared_ptr<DocumentModel> const& model) {
  hxc::String const path = model ? model->modelPath() : hxc::String();
  auto const rootItem = workspaceItem();
  auto const project = rootItem ? rootItem->parent() : nullptr;
  auto const results = model ? model->parseResults() : nullptr;
  EZDWorkspaceControllerState const now = state();
  if (path.length() == 0 || !project || now == kZDWorkspaceControllerStateClosing ||
      now == kZDWorkspaceControllerStateClosed) {
    return;
  }
  if (!_missingIncludeWatches) {
    _missingIncludeWatches = std::make_shared<MissingIncludeWatches>();
  }
  std::vector<std::shared_ptr<FileSystemItem>> files;
  for (auto const& missing : results ? results->allMissingFiles() : std::vector<MissingParserFile>()) {
    hxc::String const file =
        missing.path.pathIsAbsolute() ? missing.path : project->path.stringByAppendingPathComponent(missing.path);
    files.push_back(makeFileSystemItem(file, project->fileSystemIdentifier));
  }
  if (files.empty()) {
    _missingIncludeWatches->filesByModelPath.erase(path);
  } else {
    _missingIncludeWatches->filesByModelPath[path] = std::move(files);
  }
  _watchMissingIncludeFolders();
}

void WorkspaceController::_forgetMissingIncludesOfPath(hxc::String const& path) {
  if (_missingIncludeWatches && _missingIncludeWatches->filesByModelPath.erase(path) > 0) {
    _watchMissingIncludeFolders();
  }
}

void WorkspaceController::_watchMissingIncludeFolders() {
  auto const watches = _missingIncludeWatches;
  auto const manager = FileSystemManager::globalManager();
  if (!watches || !manager) {
    return;
  }
  std::weak_ptr<WorkspaceController> const weak = shared_from_this();
  std::weak_ptr<MissingIncludeWatches> const weakWatches = watches;
  auto const lookAgain = [weak, weakWatches] {
    auto const held = weakWatches.lock();
    if (!held || held->changeQueued.exchange(true)) {
      return;
    }
    hxc::QueueManager::applicationQueue()->dispatch([weak] {
      if (auto const controller = weak.lock()) {
        controller->_missingIncludeFolderChanged();
      }
    });
  };
  std::map<hxc::String, MissingIncludeWatches::Folder> kept;
  bool cameMeanwhile = false;
  for (auto const& [modelPath, files] : watches->filesByModelPath) {
    for (auto const& file : files) {
      auto const fileSystem = manager->fileSystemByIdentifier(file->fileSystemIdentifier);
      // A folder that is not there yet may come with the file: its nearest folder that is, is
      // watched meanwhile.
      hxc::String step = file->path.lastPathComponent();
      bool ownFolder = true;
      for (auto folder = file->parent(); fileSystem && folder && folder->path.length() != 0;
           step = folder->path.lastPathComponent(), folder = folder->parent(), ownFolder = false) {
        hxc::String const key = folder->identifier();
        if (kept.contains(key)) {
          break;
        }
        if (auto const held = watches->folders.find(key); held != watches->folders.end()) {
          kept[key] = std::move(held->second);
          watches->folders.erase(held);
          break;
        }
        auto const [watcher, error] = fileSystem->watcherForFolderAtPath(folder->path);
        if (!watcher || error) {
          continue;
        }
        MissingIncludeWatches::Folder watched{watcher, nullptr, workspaceFolderEntryNames(fileSystem, folder)};
        // What came between the parse and this look (the file, or a folder on its way) is not
        // news to the watch: it is looked for again now.
        cameMeanwhile = cameMeanwhile || workspaceFolderHoldsWayTo(watched.names, step, ownFolder);
        // A watcher fires on any thread (a cloud project's on the one that handles the service's
        // answers): the folders are looked at on the application queue.
        watched.token = watcher->observable()->addObserverBlock(lookAgain);
        kept[key] = std::move(watched);
        break;
      }
    }
  }
  watches->folders = std::move(kept);
  if (cameMeanwhile) {
    hxc::QueueManager::applicationQueue()->dispatch([weak] {
      if (auto const controller = weak.lock()) {
        controller->resetSearchPaths();
      }
    });
  }
}

void WorkspaceController::_missingIncludeFolderChanged() {
  auto const watches = _missingIncludeWatches;
  auto const manager = FileSystemManager::globalManager();
  if (!watches || !manager) {
    return;
  }
  watches->changeQueued = false;
  bool gained = false;
  for (auto& [key, folder] : watches->folders) {
    auto const item = folder.watcher ? folder.watcher->folderItem() : nullptr;
    auto const fileSystem = item ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
    if (!fileSystem) {
      continue;
    }
    std::set<hxc::String> names = workspaceFolderEntryNames(fileSystem, item);
    for (auto const& name : names) {
      gained = gained || !folder.names.contains(name);
    }
    folder.names = std::move(names);
  }
  if (gained) {
    // Looked for again from the start, past every listing kept of the folders.
    resetSearchPaths();
  }
}

// ---- Include lines of a moved file ----

std::vector<WorkspaceController::DocumentIncludeRenames>
WorkspaceController::includeRenamesForMove(hxc::String const& from, hxc::String const& to, bool folder) {
  std::vector<DocumentIncludeRenames> found;
  auto const root = rootDocumentCommon();
  hxc::String const rootPath = root ? root->filePath() : hxc::String();
  if (rootPath.length() == 0) {
    return found;
  }
  hxc::String const base = rootPath.stringByDeletingLastPathComponent();
  for (auto const& document : allDocumentCommons()) {
    auto const model = document ? document->model() : nullptr;
    if (!model || !document->viewable()) {
      continue;
    }
    auto renames = includeRenamesInText(model->contents(), base, from, to, folder);
    if (!renames.empty()) {
      found.push_back({document, std::move(renames)});
    }
  }
  return found;
}

void WorkspaceController::applyIncludeRenames(std::vector<DocumentIncludeRenames> const& renames) {
  for (auto const& each : renames) {
    std::vector<std::pair<hxc::Range, hxc::String>> edits;
    for (auto const& rename : each.renames) {
      // Only where the text still holds the old name (an edit since the question came up).
      auto const model = each.document->model();
      if (model && rename.range.rangeEnd() <= model->contentsLength() &&
          model->substringWithRange(rename.range) == rename.oldName) {
        edits.emplace_back(rename.range, rename.newName);
      }
    }
    each.document->applyEditsAsOneUndoStep(edits);
  }
}

} // namespace zd
