// zd::MacWorkspaceController: the root document through the document layer, and the folders
// of included files.
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"

#include <functional>
#include <string>

#include "common/system/Log.h"
#include "core/documents/DocumentCommon.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/settings/ApplicationFacts.h"
#include "core/settings/Settings.h"
#include "core/texdist/TexliveDistribution.h"
#include "core/texdist/TexliveDistributionManager.h"
#include "core/workspace/SearchPaths.h"
#include "core/workspace/Workspace.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/projectwindow/ZDProjectWindowContext.h"

namespace zd {

namespace {

// Adds an item of the file system for each folder; a folder that gives no item is logged with
// the message and the error, and skipped.
void macWorkspaceAddFolders(std::vector<hxc::String> const& folders, FileSystem& fileSystem, char const* failure,
                            std::function<void(std::shared_ptr<FileSystemItem> const&)> const& add) {
  for (auto const& folder : folders) {
    auto [item, error] = fileSystem.makeItemFromPath(folder);
    if (!item) {
      hxc::cerr << failure << " " << (error ? error->message : hxc::String()) << std::endl;
      continue;
    }
    add(item);
  }
}

// The folders of a path setting. Each piece is split again, so that a list mixing separators
// ("a:b;c") gives every folder, not a folder named "a:b".
std::vector<hxc::String> macWorkspaceFoldersOfSetting(hxc::String const& setting) {
  std::vector<hxc::String> folders;
  std::vector<hxc::String> pending = pathsFromPathString(setting);
  for (size_t index = 0; index < pending.size(); ++index) {
    auto pieces = pathsFromPathString(pending[index]);
    if (pieces.size() == 1) {
      folders.push_back(pieces.front());
    } else {
      pending.insert(pending.begin() + static_cast<std::ptrdiff_t>(index) + 1, pieces.begin(), pieces.end());
    }
  }
  return folders;
}

} // namespace

// ---- Opening ----

std::shared_ptr<ZDProjectWindowContext const> MacWorkspaceController::context() const {
  return _context ? _context : ZDProjectWindowContext::shared();
}

std::shared_ptr<ZDOSXDocumentController> MacWorkspaceController::_documentController() const {
  auto const current = context();
  return current ? current->documentController.lock() : nullptr;
}

void MacWorkspaceController::implementOpenFromRootDocument(OpenHandler handler) {
  auto controller = _documentController();
  auto record = workspace();
  auto item = record ? record->item() : nullptr;
  if (!controller) {
    hxc::cerr << "[MacWorkspaceController implementOpenFromRootDocument] no document controller" << std::endl;
    if (handler) {
      handler(EZDDocumentOpenCodeFailed);
    }
    return;
  }
  if (!item) {
    // An untitled workspace: a new document, never shown by itself.
    auto document = controller->makeUntitledDocument();
    if (!document) {
      hxc::cerr << "*** openUntitledDocumentAndDisplay failed with error: the untitled document could not be made"
                << std::endl;
    }
    _rootDocument = document;
    setRootDocument(document ? document->documentCommon() : nullptr);
    if (handler) {
      handler(rootDocumentCommon() ? EZDDocumentOpenCodeOpened : EZDDocumentOpenCodeFailed);
    }
    return;
  }
  std::weak_ptr<WorkspaceController> weak = shared_from_this();
  controller->openDocument(item, rootDocumentEncoding(),
                           [weak, handler](EZDDocumentOpenCode code, std::shared_ptr<ZDOSXDocument> document) {
                             auto self = std::static_pointer_cast<MacWorkspaceController>(weak.lock());
                             if (self && code == EZDDocumentOpenCodeOpened) {
                               self->_rootDocument = document;
                               self->setRootDocument(document ? document->documentCommon() : nullptr);
                               if (!self->rootDocumentCommon()) {
                                 code = EZDDocumentOpenCodeFailed;
                               }
                             } else if (!self && code == EZDDocumentOpenCodeOpened) {
                               // The workspace went while the file opened: nothing holds it now.
                               code = EZDDocumentOpenCodeFailed;
                             }
                             if (handler) {
                               handler(code);
                             }
                           });
}

void MacWorkspaceController::setRootDocument(std::shared_ptr<DocumentCommon> const& document) {
  WorkspaceController::setRootDocument(document);
  auto controller = _documentController();
  if (!controller || !document) {
    return;
  }
  if (auto platform = controller->documentForDocCommon(document)) {
    platform->noteAsRecentPath = true;
    controller->noteNewRecentDocument(*platform);
  }
}

// ---- Search paths ----

std::shared_ptr<SearchPaths> MacWorkspaceController::userSearchPaths() {
  auto paths = std::make_shared<SearchPaths>();
  paths->safeInit();
  auto manager = FileSystemManager::globalManager();
  std::shared_ptr<FileSystem> fileSystem;
  if (manager) {
    fileSystem = _inSandbox() ? manager->nonICloudFileSystem()
                                       : std::static_pointer_cast<FileSystem>(manager->localFileSystem());
  }
  if (!fileSystem) {
    hxc::cerr << "[ZDSearchPaths userrSearchPaths] Local file system nil." << std::endl;
    return nullptr;
  }
  auto settings = Settings::sharedSettings();
  macWorkspaceAddFolders(macWorkspaceFoldersOfSetting(settings->bibinputsPath()), *fileSystem,
                         "[ZDSearchPaths userrSearchPaths] searchPathItem is nil (1).", [&](auto const& folder) {
                           paths->addSearchPathForType(folder, EZDDocumentIncludeFileTypeBibliography);
                           paths->addSearchPathForType(folder, EZDDocumentIncludeFileTypeBibliographySecondary);
                         });
  macWorkspaceAddFolders(macWorkspaceFoldersOfSetting(settings->bstinputsPath()), *fileSystem,
                         "[ZDSearchPaths userrSearchPaths] searchPathItem is nil (2).", [&](auto const& folder) {
                           paths->addSearchPathForType(folder, EZDDocumentIncludeFileTypeBibliographyStyle);
                         });
  macWorkspaceAddFolders(macWorkspaceFoldersOfSetting(settings->texinputsPath()), *fileSystem,
                         "[ZDSearchPaths userrSearchPaths] searchPathItem is nil (3).",
                         [&](auto const& folder) { paths->addSearchPathForAllTexTypes(folder); });
  return paths;
}

std::shared_ptr<SearchPaths> MacWorkspaceController::platformSearchPaths() {
  std::lock_guard lock(_platformSearchPathsMutex);
  if (!_platformSearchPaths) {
    _platformSearchPaths = _makePlatformSearchPaths();
  }
  return _platformSearchPaths;
}

std::shared_ptr<SearchPaths> MacWorkspaceController::_makePlatformSearchPaths() {
  auto paths = std::make_shared<SearchPaths>();
  paths->safeInit();
  paths->addSearchPaths(WorkspaceController::platformSearchPaths());
  // The root file's folder, on the root's own file system (an untitled workspace has none).
  if (auto folder = rootSearchItem()) {
    paths->addSearchPathForAllTypes(folder);
  }
  if (_inSandbox()) {
    return paths;
  }
  auto distributions = _distributionManager ? _distributionManager : TexliveDistributionManager::defaultManager();
  auto distribution = distributions ? distributions->activeDistribution() : nullptr;
  auto manager = FileSystemManager::globalManager();
  auto local = manager ? manager->localFileSystem() : nullptr;
  if (!distribution || !local) {
    return paths;
  }
  macWorkspaceAddFolders(distribution->bibtexSearchPaths(), *local,
                         "[ZDSearchPaths platformSearchPaths] searchPathItem is nil (1).", [&](auto const& folder) {
                           paths->addSearchPathForType(folder, EZDDocumentIncludeFileTypeBibliography);
                           paths->addSearchPathForType(folder, EZDDocumentIncludeFileTypeBibliographySecondary);
                         });
  macWorkspaceAddFolders(distribution->bstSearchPaths(), *local,
                         "[ZDSearchPaths platformSearchPaths] searchPathItem is nil (2).", [&](auto const& folder) {
                           paths->addSearchPathForType(folder, EZDDocumentIncludeFileTypeBibliographyStyle);
                         });
  macWorkspaceAddFolders(distribution->texSearchPaths(), *local,
                         "[ZDSearchPaths platformSearchPaths] searchPathItem is nil (3).",
                         [&](auto const& folder) { paths->addSearchPathForAllTexTypes(folder); });
  return paths;
}

// ---- Missing files and closing ----

void MacWorkspaceController::handleAutocreateMissingParserFile(MissingParserFile const& file) {
  if (file.path.getStdString().find("/.DocumentRevisions") != std::string::npos) {
    return;
  }
  WorkspaceController::handleAutocreateMissingParserFile(file);
}

void MacWorkspaceController::platformHandleClose() {
  _associatedWindowController.reset();
  // The project's close has closed the root document through the core, which reaches this same
  // document (written first when edited; a failed write leaves it open and asks the user). A
  // second close here would queue a second write of the same text, land it after the document
  // had closed, and ask again when that one failed. Only a document the core never had is closed
  // here.
  if (auto document = std::move(_rootDocument); document && !document->isClosed() && !document->hasDocumentCommon()) {
    document->closeDocumentCompletion({});
  }
}

} // namespace zd
