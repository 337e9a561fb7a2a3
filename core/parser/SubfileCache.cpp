#include "core/parser/SubfileCache.h"

#include <condition_variable>
#include <string>
#include <thread>

#include "common/core/CharacterSet.h"
#include "common/core/Streams.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/documents/DocumentModelLocation.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/parser/ParserSubfile.h"
#include "core/parser/ParserSubfileScope.h"
#include "core/settings/ApplicationFacts.h"

namespace zd {

namespace {

// The releases a closing cache waits for.
struct SubfileCacheReleaseCount {
  std::mutex mutex;
  std::condition_variable released;
  uint64_t count = 0;
};

} // namespace

void SubfileCache::safeInit(std::shared_ptr<SubfileCacheDelegate> const& delegate, std::shared_ptr<SubfilePool> pool) {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  _delegate = delegate;
  _subfiles.clear();
  _pool = pool ? std::move(pool) : SubfilePool::applicationPool();
  _lookup.safeInit(std::weak_ptr<IncludeFileLookupDelegate>(delegate));
}

void SubfileCache::setBadEncodingHandler(BadEncodingHandler handler) {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  _badEncodingHandler = std::move(handler);
}

hxc::String SubfileCache::cleanedFileName(hxc::String const& name) {
  return name.stringByReplacingAllOccurences(ZDObjectPlaceholderString(), hxc::String())
      .stringByTrimming(hxc::CharacterSet::whitespaceNewlineSet());
}

hxc::String SubfileCache::cacheKey(EZDDocumentIncludeFileType type, hxc::String const& name,
                                   hxc::String const& supplementaryPath) {
  // The exact name: on a disk that tells letter case apart, "Intro" and "intro" are two files.
  return hxc::String(std::to_string(static_cast<int>(type))) + hxc::String("_") + name + hxc::String("_") +
         supplementaryPath;
}

bool SubfileCache::itemIsInsideProject(std::shared_ptr<SubfileCacheDelegate> const& delegate,
                                       std::shared_ptr<FileSystemItem> const& item) {
  auto project = delegate ? delegate->projectFolder() : nullptr;
  if (!project || !item || project->fileSystemIdentifier != item->fileSystemIdentifier) {
    return false;
  }
  // Both named as their file system names its items, as the lookup names what it finds: the
  // folder of a cloud project's root, made from its working copy's path, begins with a "/" that
  // the project's own items do not.
  auto const manager = FileSystemManager::globalManager();
  if (auto const fileSystem = manager ? manager->fileSystemByIdentifier(project->fileSystemIdentifier) : nullptr) {
    if (auto const [named, error] = fileSystem->makeItemFromPath(project->path); named && !error) {
      project = named;
    }
  }
  return IncludeFileLookup::pathIsAtOrBelowFolder(item->path, project->path);
}

std::shared_ptr<FileSystemItem> SubfileCache::filePathForOfTypeSupplementaryPathEnableCreation(
    hxc::String const& name, EZDDocumentIncludeFileType type, std::shared_ptr<FileSystemItem> const& rootFolder) {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  return _lookup.filePathForOfTypeSupplementaryPathEnableCreation(name, type, rootFolder);
}

SubfileScopeAnswer SubfileCache::tryCreateSubfileScope(
    hxc::String const& fileName, hxc::String const& supplementaryPath, bool appendAdjustment,
    std::shared_ptr<DocumentModelLocation> const& location, EZDDocumentIncludeFileType type,
    std::shared_ptr<ParserSubfile> const& originatingSubfile) {
  hxc::String const name = cleanedFileName(fileName);
  if (name.length() == 0) {
    return {};
  }
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  hxc::String const key = cacheKey(type, name, supplementaryPath);
  if (auto const hit = _subfiles.find(key); hit != _subfiles.end() && !_keysToResolveAgain.contains(key)) {
    auto const& item = hit->second->resolvedSearchPathItem();
    if (!item || !pathIsSuppressed(item->path)) {
      auto scope = safelyCreateScopeForLocationSubfile(location, hit->second);
      bool const refused = !scope;
      return {std::move(scope), refused};
    }
  }
  std::shared_ptr<SubfileCacheDelegate> const delegate = _delegate.lock();
  if (delegate) {
    delegate->incrementLoadCount();
  }
  // Files included from an imported file resolve against its folder unless told otherwise.
  std::shared_ptr<FileSystemItem> root = originatingSubfile ? originatingSubfile->supplementaryPathRootItem() : nullptr;
  if (supplementaryPath.length() != 0) {
    if (root && !supplementaryPath.pathIsAbsolute() && appendAdjustment) {
      root = makeFileSystemItem(root->path.stringByAppendingPathComponent(supplementaryPath), root->fileSystemIdentifier);
    } else {
      root = delegate ? delegate->searchPathForPath(supplementaryPath) : nullptr;
    }
  }
  std::shared_ptr<FileSystemItem> const found = _lookup.filePathForOfTypeSupplementaryPathEnableCreation(name, type, root);
  if (!found) {
    // An include that resolved before the search paths changed and resolves nowhere now gives
    // its file back.
    if (_keysToResolveAgain.erase(key) > 0) {
      if (auto const held = _subfiles.find(key); held != _subfiles.end()) {
        _pool->releaseFileCompletion(held->second, nullptr);
        _subfiles.erase(held);
      }
    }
    if (delegate) {
      delegate->decrementLoadCount();
    }
    return {};
  }
  if (delegate) {
    delegate->incrementLoadCount(); // belongs to the load; its handler gives it back
  }
  SubfilePool::LoadHandler const loadHandler = [delegate](EZDDocumentOpenCode, std::shared_ptr<ParserSubfile> const& loaded) {
    if (!delegate) {
      return;
    }
    if (!loaded) {
      delegate->decrementLoadCount();
      return;
    }
    delegate->subfileNeedsLinking(loaded, [delegate] { delegate->decrementLoadCount(); });
  };
  BadEncodingHandler const handler = _badEncodingHandler;
  BadEncodingHandler const forwarder = [handler](std::shared_ptr<DocumentCommon> const& document) {
    if (handler && document) {
      handler(document);
    }
  };
  // Packages, classes and other files from outside the project (the TeX tree) never open
  // editable.
  std::shared_ptr<ParserSubfile> const subfile = _pool->createFileTypeSupplementarySearchPathLoadHandlerBadEncodingHandler(
      found, type, root, loadHandler, forwarder, !itemIsInsideProject(delegate, found));
  if (subfile) {
    _keysToResolveAgain.erase(key);
    auto const held = _subfiles.find(key);
    if (held != _subfiles.end() && held->second != subfile) {
      _pool->releaseFileCompletion(held->second, nullptr);
    }
    if (held == _subfiles.end() || held->second != subfile) {
      _subfiles[key] = subfile;
    } else {
      // The same subfile again under its own key: this request's share goes straight back.
      _pool->releaseFileCompletion(subfile, nullptr);
    }
  } else if (delegate) {
    delegate->decrementLoadCount(); // the root document of an open project: no load follows
  }
  if (delegate) {
    delegate->decrementLoadCount();
  }
  // Found: without a scope (the project's root document, a cycle) the include is refused.
  auto scope = subfile ? safelyCreateScopeForLocationSubfile(location, subfile) : nullptr;
  bool const refused = !scope;
  return {std::move(scope), refused};
}

std::shared_ptr<ParserSubfileScope> SubfileCache::safelyCreateScopeForLocationSubfile(
    std::shared_ptr<DocumentModelLocation> const& location, std::shared_ptr<ParserSubfile> const& subfile) {
  if (!location || !subfile) {
    return nullptr;
  }
  // Without the including model and its document there is nothing to check a cycle against.
  std::shared_ptr<DocumentModel> const model = location->model();
  if (!model || !model->documentCommon()) {
    return nullptr;
  }
  auto const including = std::dynamic_pointer_cast<ParserSubfile>(model->originatingSubfile());
  if (including && including->containsSubfileInHierarchy(subfile)) {
    return nullptr;
  }
  auto scope = std::make_shared<ParserSubfileScope>();
  scope->safeInit(location, subfile);
  return scope;
}

int64_t SubfileCache::closeUnreferencedDocuments() {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  std::shared_ptr<SubfileCacheDelegate> const delegate = _delegate.lock();
  std::vector<hxc::String> keys;
  for (auto const& [key, subfile] : _subfiles) {
    if (subfile->subfileReferenced()) {
      continue;
    }
    std::shared_ptr<DocumentCommon> const document = subfile->childDocument();
    if (delegate && document && delegate->documentInUse(document)) {
      continue;
    }
    keys.push_back(key);
  }
  for (auto const& key : keys) {
    _pool->releaseFileCompletion(_subfiles[key], nullptr);
    _subfiles.erase(key);
    _keysToResolveAgain.erase(key);
  }
  return static_cast<int64_t>(keys.size());
}

void SubfileCache::closeSubfileCacheWithCompletion(std::function<void()> const& completion) {
  auto const releases = std::make_shared<SubfileCacheReleaseCount>();
  std::map<hxc::String, std::shared_ptr<ParserSubfile>> subfiles;
  std::chrono::milliseconds wait{0};
  {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    subfiles.swap(_subfiles);
    _keysToResolveAgain.clear();
    wait = _closeReleaseWait;
  }
  uint64_t const expected = subfiles.size();
  for (auto const& [key, subfile] : subfiles) {
    _pool->releaseFileCompletion(subfile, [releases] {
      std::lock_guard<std::mutex> lock(releases->mutex);
      ++releases->count;
      releases->released.notify_all();
    });
  }
  std::thread([releases, expected, wait, completion] {
    uint64_t got = 0;
    {
      std::unique_lock<std::mutex> lock(releases->mutex);
      releases->released.wait_for(lock, wait, [&releases, expected] { return releases->count >= expected; });
      got = releases->count;
    }
    if (got < expected) {
      // A document that never reports its close must not keep the project's close waiting.
      hxc::cerr << "ZDSubfileCache gave up waiting after " << hxc::String(std::to_string(wait.count()))
                << " ms for " << hxc::String(std::to_string(expected - got)) << " of "
                << hxc::String(std::to_string(expected)) << " subfile releases\n";
    }
    if (completion) {
      completion();
    }
  }).detach();
}

void SubfileCache::clearCache() {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  // Dropping the table here would leave its requests counted in the pool for ever: the next
  // parse asks the pool again, and nothing gives the old shares back, so the files stay open
  // after the project has closed.
  for (auto const& [key, subfile] : _subfiles) {
    _keysToResolveAgain.insert(key);
  }
  _lookup.clearCache();
}

std::vector<std::shared_ptr<ParserSubfile>> SubfileCache::allSubfiles() const {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  std::vector<std::shared_ptr<ParserSubfile>> all;
  for (auto const& [key, subfile] : _subfiles) {
    all.push_back(subfile);
  }
  return all;
}

std::set<hxc::String> SubfileCache::allImageExtensions() const {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  std::set<hxc::String> extensions;
  for (auto const& [key, subfile] : _subfiles) {
    if (auto const document = subfile->childDocument()) {
      hxc::String const extension = document->filePath().pathExtension().lowercase();
      if (extension.length() != 0) {
        extensions.insert(extension);
      }
    }
  }
  return extensions;
}

} // namespace zd
