#include "core/parser/SubfilePool.h"

#include <atomic>

#include "common/core/Streams.h"
#include "common/system/Queue.h"
#include "common/system/QueueManager.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/UneditableDocumentCommonBackend.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"

namespace zd {

namespace {

void subfilePoolOnApplicationQueue(std::function<void()> work) {
  hxc::QueueManager::applicationQueue()->dispatch(std::move(work));
}

// Gives the file system's hold on the file back.
void subfilePoolCloseItem(std::shared_ptr<FileSystemItem> const& item) {
  auto const manager = FileSystemManager::globalManager();
  auto const fileSystem = manager && item ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
  if (!fileSystem) {
    return;
  }
  (void)fileSystem->closeItem(item, [item](std::shared_ptr<hxc::BaseError<>> error) {
    if (error) {
      hxc::cerr << "SubfilePool: the included file " << item->identifier() << " could not be closed: " << error->message
                << std::endl;
    }
  });
}

} // namespace

std::shared_ptr<SubfilePool> SubfilePool::applicationPool() {
  // Never destroyed: loads and releases may still reach it while the process exits.
  static auto* const pool = new std::shared_ptr<SubfilePool>(std::make_shared<SubfilePool>());
  return *pool;
}

std::shared_ptr<ParserSubfile> SubfilePool::subfileWithKey(hxc::String const& key) const {
  for (auto const& entry : _subfileUsers) {
    if (entry.subfile->resolvedSearchPathItem() && entry.subfile->resolvedSearchPathItem()->identifier() == key) {
      return entry.subfile;
    }
  }
  return nullptr;
}

bool SubfilePool::searchPathPointsToExistingRootDocument(std::shared_ptr<FileSystemItem> const& item) const {
  if (_rootDocuments.empty()) {
    return false;
  }
  // A document names its file by the path its backend reports: the item's own path, or where
  // the item lies on the local disk.
  hxc::String diskPath;
  if (auto const manager = FileSystemManager::globalManager()) {
    if (auto const fileSystem = manager->fileSystemByIdentifier(item->fileSystemIdentifier)) {
      diskPath = fileSystem->localDiskPathForItem(item);
    }
  }
  for (auto const& root : _rootDocuments) {
    hxc::String const path = root->filePath();
    if (path.length() != 0 && (path == item->path || (diskPath.length() != 0 && path == diskPath))) {
      return true;
    }
  }
  return false;
}

std::shared_ptr<ParserSubfile> SubfilePool::createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
    std::shared_ptr<FileSystemItem> const& item, EZDDocumentIncludeFileType type,
    std::shared_ptr<FileSystemItem> const& supplementarySearchPath, LoadHandler const& loadHandler,
    BadEncodingHandler const& badEncodingHandler, bool forceUneditable) {
  if (!item || !loadHandler) {
    return nullptr;
  }
  std::shared_ptr<ParserSubfile> subfile;
  bool created = false;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (searchPathPointsToExistingRootDocument(item)) {
      return nullptr;
    }
    subfile = subfileWithKey(item->identifier());
    if (!subfile) {
      subfile = std::make_shared<ParserSubfile>();
      subfile->safeInit(item, type, supplementarySearchPath);
      _subfileUsers.push_back(Entry{0, subfile});
      created = true;
    }
    for (auto& entry : _subfileUsers) {
      if (entry.subfile == subfile) {
        ++entry.userCount;
      }
    }
  }
  if (!created) {
    // Joined: the handler hears at once, whether or not the first load has finished.
    subfilePoolOnApplicationQueue([loadHandler, subfile] { loadHandler(EZDDocumentOpenCodeOpened, subfile); });
    return subfile;
  }
  bool const uneditable = forceUneditable || !ParserSubfileScope::typeIsEditable(type);
  // The outcome handler holds the subfile, so a load keeps it alive after it has left the pool.
  openAndCreateSubdocumentFromSearchPathForcedUneditableCompletion(
      item, uneditable,
      [subfile, loadHandler, badEncodingHandler](EZDDocumentOpenCode code, std::shared_ptr<DocumentCommon> const& document) {
        loadOutcome(subfile, loadHandler, badEncodingHandler, code, document);
      });
  return subfile;
}

void SubfilePool::loadOutcome(std::shared_ptr<ParserSubfile> const& subfile, LoadHandler const& loadHandler,
                              BadEncodingHandler const& badEncodingHandler, EZDDocumentOpenCode code,
                              std::shared_ptr<DocumentCommon> const& document) {
  auto link = [subfile, loadHandler](std::shared_ptr<DocumentCommon> const& linked, EZDDocumentOpenCode reported) {
    subfilePoolOnApplicationQueue([subfile, loadHandler, linked, reported] {
      linked->setParserSubfile(subfile);
      subfile->loadCompleteWithResultingDocument(linked);
      loadHandler(reported, subfile);
    });
  };
  auto fail = [subfile, loadHandler] {
    subfilePoolOnApplicationQueue([subfile, loadHandler] {
      loadHandler(EZDDocumentOpenCodeFailed, nullptr);
      subfile->loadCompleteWithResultingDocument(nullptr);
    });
  };
  if (code == EZDDocumentOpenCodeOpened && document) {
    link(document, EZDDocumentOpenCodeOpened);
    return;
  }
  if (code != EZDDocumentOpenCodeEncodingUnreadable) {
    fail();
    return;
  }
  // The text cannot be decoded: open it again read-only, and tell the requester which document
  // that is.
  openAndCreateSubdocumentFromSearchPathForcedUneditableCompletion(
      subfile->resolvedSearchPathItem(), true,
      [link, fail, badEncodingHandler](EZDDocumentOpenCode innerCode, std::shared_ptr<DocumentCommon> const& readOnly) {
        if (innerCode == EZDDocumentOpenCodeOpened && readOnly) {
          link(readOnly, EZDDocumentOpenCodeEncodingUnreadable);
          if (badEncodingHandler) {
            subfilePoolOnApplicationQueue([badEncodingHandler, readOnly] { badEncodingHandler(readOnly); });
          }
          return;
        }
        fail();
      });
}

void SubfilePool::openAndCreateSubdocumentFromSearchPathForcedUneditableCompletion(
    std::shared_ptr<FileSystemItem> const& item, bool forcedUneditable, SubfileDocumentOpener::Completion const& completion) {
  subfilePoolOnApplicationQueue([item, forcedUneditable, completion] {
    auto const manager = FileSystemManager::globalManager();
    auto const fileSystem = manager && item ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
    if (!fileSystem) {
      completion(EZDDocumentOpenCodeFailed, nullptr);
      return;
    }
    // A file system may answer later, on another queue, after this block has returned: the flag
    // lives as long as the answer can come.
    auto const answered = std::make_shared<std::atomic<bool>>(false);
    auto const error = fileSystem->openFileAtPath(
        item->path, [answered, forcedUneditable, completion](FileSystem::Item found, FileSystem::Error openError) {
          answered->store(true);
          if (openError || !found) {
            completion(EZDDocumentOpenCodeFailed, nullptr);
            return;
          }
          if (!forcedUneditable) {
            // The file system holds the file for the document it was opened for (a cloud file's
            // session): without one, it lets go at once, or the next open of the file would wait
            // for it for good.
            createSubdocumentFromSearchPathForceUneditableCompletion(
                found, [found, completion](EZDDocumentOpenCode code, std::shared_ptr<DocumentCommon> const& document) {
                  if (code != EZDDocumentOpenCodeOpened || !document) {
                    subfilePoolCloseItem(found);
                  }
                  completion(code, document);
                });
            return;
          }
          auto const again = FileSystemManager::globalManager()->fileSystemByIdentifier(found->fileSystemIdentifier);
          if (!again) {
            completion(EZDDocumentOpenCodeFailed, nullptr);
            return;
          }
          auto backend = std::make_shared<UneditableDocumentCommonBackend>();
          backend->safeInit(again->localDiskPathForItem(found));
          // A read-only document takes no part in live collaboration, so it needs no account.
          auto document = std::make_shared<DocumentCommon>();
          document->safeInit(backend, nullptr, true);
          completion(EZDDocumentOpenCodeOpened, document);
        });
    if (error && !answered->load()) {
      completion(EZDDocumentOpenCodeFailed, nullptr);
    }
  });
}

void SubfilePool::releaseFileCompletion(std::shared_ptr<ParserSubfile> const& subfile,
                                        std::function<void()> const& completion) {
  int64_t count = 0;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto entry = _subfileUsers.begin(); entry != _subfileUsers.end(); ++entry) {
      if (entry->subfile == subfile) {
        count = entry->userCount;
        if (--entry->userCount <= 0) {
          _subfileUsers.erase(entry);
        }
        break;
      }
    }
  }
  if (count == 1) {
    disposeOfFile(subfile, completion);
  } else if (completion) {
    completion();
  }
}

void SubfilePool::disposeOfFile(std::shared_ptr<ParserSubfile> const& subfile, std::function<void()> const& completion) {
  std::shared_ptr<DocumentCommon> const document = subfile ? subfile->childDocument() : nullptr;
  if (!document) {
    if (completion) {
      completion();
    }
    return;
  }
  std::shared_ptr<FileSystemItem> const item = subfile->resolvedSearchPathItem();
  subfilePoolOnApplicationQueue([document, item, completion] {
    document->closeDocument([item, completion](bool closed) {
      // The file system held the file for the document since it opened it (a cloud file's
      // session among them): it lets go with the document, so that the next open of the file
      // (the project opened again) gets it instead of waiting for it.
      if (closed) {
        subfilePoolCloseItem(item);
      }
      if (completion) {
        completion();
      }
    });
  });
}

void SubfilePool::registerRootDocument(std::shared_ptr<DocumentCommon> const& document) {
  if (!document) {
    return;
  }
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto const& root : _rootDocuments) {
    if (root == document) {
      return;
    }
  }
  _rootDocuments.push_back(document);
}

void SubfilePool::unregisterRootDocument(std::shared_ptr<DocumentCommon> const& document) {
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto root = _rootDocuments.begin(); root != _rootDocuments.end(); ++root) {
    if (*root == document) {
      _rootDocuments.erase(root);
      return;
    }
  }
}

int64_t SubfilePool::userCountForSubfile(std::shared_ptr<ParserSubfile> const& subfile) const {
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto const& entry : _subfileUsers) {
    if (entry.subfile == subfile) {
      return entry.userCount;
    }
  }
  return 0;
}

} // namespace zd
