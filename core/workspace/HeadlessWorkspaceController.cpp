// zd::HeadlessWorkspaceController: opening through the file backend, and the search paths of a
// machine without a window.
#include "core/workspace/HeadlessWorkspaceController.h"

#include "common/core/Data.h"
#include "common/system/FileUtilities.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"
#include "core/parser/SubfilePool.h"
#include "core/settings/Settings.h"
#include "core/workspace/Workspace.h"

namespace zd {

namespace {

// Items for each existing folder of a ":"-separated list on the local disk.
std::vector<std::shared_ptr<FileSystemItem>> headlessFoldersOfSetting(hxc::String const& list) {
  std::vector<std::shared_ptr<FileSystemItem>> folders;
  auto manager = FileSystemManager::globalManager();
  for (auto const& part : list.splitOnSeparator(":")) {
    if (part.length() == 0) {
      continue;
    }
    auto item = std::make_shared<FileSystemItem>();
    item->safeInit(part, manager && manager->localFileSystem() ? manager->localFileSystem()->identifier() : hxc::String());
    folders.push_back(item);
  }
  return folders;
}

} // namespace

void HeadlessDocumentOpener::openDocument(std::shared_ptr<FileSystemItem> const& item, Completion const& completion) {
  auto manager = FileSystemManager::globalManager();
  auto fileSystem = item && manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
  if (!fileSystem || item->fileSystemIdentifier != FileSystem::kIdentifierLocal) {
    CoreSubfileDocumentOpener().openDocument(item, completion);
    return;
  }
  // A file of the local disk opens by its disk path, as the root does, so that every document
  // of the project names its file the same way.
  hxc::String const path = fileSystem->localDiskPathForItem(item);
  auto [document, error] = FileDocumentBackend::open(path);
  if (!error && document) {
    completion(EZDDocumentOpenCodeOpened, document);
    return;
  }
  completion(hxc::readFromPath(path) ? EZDDocumentOpenCodeEncodingUnreadable : EZDDocumentOpenCodeFailed, nullptr);
}

void HeadlessWorkspaceController::installDocumentOpener() {
  if (std::dynamic_pointer_cast<CoreSubfileDocumentOpener>(SubfilePool::documentOpener())) {
    SubfilePool::setDocumentOpener(std::make_shared<HeadlessDocumentOpener>());
  }
}

void HeadlessWorkspaceController::implementOpenFromRootDocument(OpenHandler handler) {
  installDocumentOpener();
  auto record = workspace();
  auto item = record ? record->item() : nullptr;
  std::shared_ptr<DocumentCommon> document;
  hxc::String diskPath;
  if (!item) {
    // A new document starts from empty text, loaded like a file's so that it parses.
    document = FileDocumentBackend::makeUntitled("tex");
    if (document->loadFromData(std::make_shared<hxc::Data>())) {
      document = nullptr;
    }
  } else {
    std::shared_ptr<FileSystem> fileSystem;
    if (item->fileSystemIdentifier.length() > 0) {
      auto manager = FileSystemManager::globalManager();
      fileSystem = manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
    }
    // A file of the local disk opens by its disk path; others through their file system.
    bool const local = !fileSystem || item->fileSystemIdentifier == FileSystem::kIdentifierLocal;
    diskPath = fileSystem ? fileSystem->localDiskPathForItem(item) : item->path;
    auto [opened, error] = local ? FileDocumentBackend::open(diskPath, nullptr, nullptr, rootDocumentEncoding())
                                 : FileDocumentBackend::open(item->path, fileSystem, nullptr, rootDocumentEncoding());
    document = error ? nullptr : opened;
  }
  if (!document) {
    // A file that is there and readable but does not decode: the application may retry in
    // another encoding.
    bool const undecodable = item && hxc::readFromPath(diskPath);
    if (handler) {
      handler(undecodable ? EZDDocumentOpenCodeEncodingUnreadable : EZDDocumentOpenCodeFailed);
    }
    return;
  }
  setRootDocument(document);
  if (handler) {
    handler(EZDDocumentOpenCodeOpened);
  }
}

std::shared_ptr<SearchPaths> HeadlessWorkspaceController::platformSearchPaths() {
  auto paths = WorkspaceController::platformSearchPaths();
  if (auto folder = rootSearchItem()) {
    paths->addSearchPathForAllTypes(folder);
  }
  return paths;
}

std::shared_ptr<SearchPaths> HeadlessWorkspaceController::userSearchPaths() {
  auto paths = std::make_shared<SearchPaths>();
  paths->safeInit();
  auto settings = Settings::sharedSettings();
  for (auto const& folder : headlessFoldersOfSetting(settings->texinputsPath())) {
    paths->addSearchPathForAllTexTypes(folder);
  }
  for (auto const& folder : headlessFoldersOfSetting(settings->bibinputsPath())) {
    paths->addSearchPathForType(folder, EZDDocumentIncludeFileTypeBibliography);
    paths->addSearchPathForType(folder, EZDDocumentIncludeFileTypeBibliographySecondary);
  }
  for (auto const& folder : headlessFoldersOfSetting(settings->bstinputsPath())) {
    paths->addSearchPathForType(folder, EZDDocumentIncludeFileTypeBibliographyStyle);
  }
  return paths;
}

void HeadlessWorkspaceController::handleAutocreateMissingParserFile(MissingParserFile const& file) {
  _autocreateRequests.push_back(file);
}

} // namespace zd
