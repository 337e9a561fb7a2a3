/*
 * Opens the document of an included file on the application queue and reports one of three
 * outcomes: opened, undecodable or failed. The pool's static request copies the item, queues a
 * block, and that block passes the copy to whichever opener is installed when it runs. The
 * installed opener is process-wide state behind one mutex, and the core opener fills the slot when
 * it is empty.
 */
#include "core/parser/SubfileDocumentOpener.h"

#include "core/parser/SubfilePool.h"

#include <mutex>

#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/FileDocumentBackend.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalFileSystem.h"

namespace zd {

namespace {

std::mutex& subfileOpenerMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<SubfileDocumentOpener>& subfileInstalledOpener() {
  static std::shared_ptr<SubfileDocumentOpener> opener;
  return opener;
}

} // namespace

void CoreSubfileDocumentOpener::openDocument(std::shared_ptr<FileSystemItem> const& item, Completion const& completion) {
  if (!item) {
    completion(EZDDocumentOpenCodeFailed, nullptr);
    return;
  }
  std::shared_ptr<FileSystem> fileSystem;
  // An empty identifier leaves the file system null, which stands for the local disk. An
  // identifier that no longer resolves fails here, so its path is never tried on the local disk by
  // mistake.
  if (item->fileSystemIdentifier.length() != 0) {
    auto const manager = FileSystemManager::globalManager();
    fileSystem = manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
    if (!fileSystem) {
      completion(EZDDocumentOpenCodeFailed, nullptr);
      return;
    }
  }
  auto [document, error] = FileDocumentBackend::open(item->path, fileSystem);
  if (!error && document) {
    completion(EZDDocumentOpenCodeOpened, document);
    return;
  }
  // Tell a file that cannot be read from one whose bytes cannot be decoded.
  bool readable = false;
  if (fileSystem) {
    fileSystem->readData(item->path, [&readable](std::shared_ptr<hxc::Data> data, std::shared_ptr<hxc::BaseError<>> readError) {
      readable = data && !readError;
    });
  } else {
    auto local = std::make_shared<LocalFileSystem>();
    if (!local->init()) {
      local->readData(item->path, [&readable](std::shared_ptr<hxc::Data> data, std::shared_ptr<hxc::BaseError<>> readError) {
        readable = data && !readError;
      });
    }
  }
  // The code decides what SubfilePool::loadOutcome does next: bytes that read but did not open
  // give 1 and a second, read-only open, while unreadable bytes give 2 and end the load.
  completion(readable ? EZDDocumentOpenCodeEncodingUnreadable : EZDDocumentOpenCodeFailed, nullptr);
}

void SubfilePool::setDocumentOpener(std::shared_ptr<SubfileDocumentOpener> opener) {
  std::lock_guard<std::mutex> lock(subfileOpenerMutex());
  // Installing null brings the core opener back at the next documentOpener call.
  subfileInstalledOpener() = std::move(opener);
}

std::shared_ptr<SubfileDocumentOpener> SubfilePool::documentOpener() {
  std::lock_guard<std::mutex> lock(subfileOpenerMutex());
  if (!subfileInstalledOpener()) {
    subfileInstalledOpener() = std::make_shared<CoreSubfileDocumentOpener>();
  }
  // Returned by value, so an opener replaced during an open stays alive until that call returns.
  return subfileInstalledOpener();
}

void SubfilePool::createSubdocumentFromSearchPathForceUneditableCompletion(
    std::shared_ptr<FileSystemItem> const& item, SubfileDocumentOpener::Completion const& completion) {
  // Copied on the calling thread, so later changes to the caller's item cannot reach the queued
  // open. A null item stays null and is reported as failed.
  std::shared_ptr<FileSystemItem> const copy =
      item ? makeFileSystemItem(item->path, item->fileSystemIdentifier) : nullptr;
  hxc::QueueManager::applicationQueue()->dispatch([copy, completion] {
    documentOpener()->openDocument(copy, completion);
  });
}

} // namespace zd
