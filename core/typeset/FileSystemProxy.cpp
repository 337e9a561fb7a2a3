// zd::FileSystemProxy: the engine's files on disk inside the sandbox.
#include "core/typeset/FileSystemProxy.h"

#include "common/system/FileUtilities.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "platform/sandbox/DocumentStore.h"
#include "tex/files/ProxyFile.h"

namespace zd {

namespace {

// Serves the engine's file requests by path from the disk. A path first goes through
// _readablePath, which swaps a host path for its granted one; reads and metadata then pass through
// _ensurePathAccessible, which asks the covering file system to open it, while writes skip that
// step. What was opened gathers in _openedItems, so repeated requests do not open it again, and
// the destructor closes it. A null file or null metadata tells the engine that nothing could be
// had here.
std::shared_ptr<hxt::ProxyRealFile> sandboxProxyOpenRealFile(hxc::String const& path, hxt::EFileSystemProxyMode mode) {
  if (path.length() == 0) {
    return nullptr;
  }
  auto file = std::make_shared<hxt::ProxyRealFile>();
  // A true result from init means failure.
  if (file->init(path, mode)) {
    return nullptr; // dropped: the engine's proxy asks its next provider
  }
  return file;
}

} // namespace

FileSystemProxy::~FileSystemProxy() {
  auto const manager = _manager();
  for (auto const& item : _openedItems) {
    // The file system is looked up again by the item's identifier; an item whose file system is no
    // longer found is passed over.
    auto const fileSystem = manager ? manager->fileSystemByIdentifier(item->fileSystemIdentifier) : nullptr;
    if (fileSystem) {
      (void)fileSystem->closeItem(item, [](FileSystem::Error) {});
    }
  }
}

std::shared_ptr<FileSystemManager> FileSystemProxy::_manager() const {
  return _services.manager ? _services.manager : FileSystemManager::globalManager();
}

hxc::String FileSystemProxy::_readablePath(hxc::String const& path) const {
  // A lookup given in Services replaces the document store check below as well, so it is asked
  // about paths under the mount point too.
  if (_services.grantedPathForHostPath) {
    hxc::String const granted = _services.grantedPathForHostPath(path);
    return granted.length() > 0 ? granted : path;
  }
  auto const store = sandbox::documentStore();
  // A path under the mount point is already in its granted form and needs no lookup.
  if (!store || sandbox::documentPathUnder(store->mountPoint(), path)) {
    return path;
  }
  hxc::String const granted = LocalSharedFileSystemCache::globalCache()->grantedPathForHostPath(path);
  return granted.length() > 0 ? granted : path;
}

void FileSystemProxy::_ensurePathAccessible(hxc::String const& path) {
  auto const manager = _manager();
  if (!manager) {
    return;
  }
  auto const [fileSystem, error] = manager->fileSystemByLocalPath(path);
  if (error || !fileSystem) {
    return;
  }
  hxc::String const identifier = fileSystem->identifier();
  for (auto const& item : _openedItems) {
    // Metadata and contents of one file come as separate requests; without this test each would
    // open the path and add an item.
    if (item->fileSystemIdentifier == identifier && fileSystem->localDiskPathForItem(item) == path) {
      return;
    }
  }
  hxc::String const mount = fileSystem->mountLocation();
  if (!path.hasPrefix(mount)) {
    return;
  }
  // The open's answer is not waited for: a path that cannot be opened is read all the same, and
  // the platform decides.
  (void)fileSystem->openFileAtPath(path, [](FileSystem::Item, FileSystem::Error) {});
  // With the mount /mnt/a, the path /mnt/a/ch/one.tex becomes /ch/one.tex. The item is kept
  // whatever the open answers, so the destructor asks to close it even after a failed open.
  hxc::String inner = path.substringFromIndex(mount.length());
  _openedItems.push_back(makeFileSystemItem(inner, identifier));
}

hxt::ProxyReadResult FileSystemProxy::readFileAtPath(hxc::String const& path) {
  hxc::String const readable = _readablePath(path);
  _ensurePathAccessible(readable);
  auto file = sandboxProxyOpenRealFile(readable, hxt::EFileSystemProxyMode::Read);
  if (!file) {
    return {nullptr, hxt::EDataCachePolicy::NoCache};
  }
  return {std::move(file), hxt::EDataCachePolicy::NoCache};
}

std::shared_ptr<hxt::ProxyWriteFile> FileSystemProxy::writeFileForPath(hxc::String const& path, bool /*truncate*/) {
  return sandboxProxyOpenRealFile(_readablePath(path), hxt::EFileSystemProxyMode::Write);
}

std::shared_ptr<hxt::FSProxyMetadata> FileSystemProxy::metadataAtPath(hxc::String const& path) {
  hxc::String const readable = _readablePath(path);
  _ensurePathAccessible(readable);
  auto const [size, hasSize] = hxc::fileSize(readable);
  auto const [modified, hasModified] = hxc::fileModificationDate(readable);
  auto const [created, hasCreated] = hxc::fileCreationDate(readable);
  // A negative size is refused before the cast below, which would turn -1 into
  // 18446744073709551615.
  if (!hasSize || !hasModified || !hasCreated || size < 0) {
    return nullptr;
  }
  return std::make_shared<hxt::FSProxyMetadata>(hxt::FSProxyMetadata{modified, created, static_cast<uint64_t>(size)});
}

std::shared_ptr<hxt::ProxyCallbackFileProvider> FileSystemProxy::providerForId(
    hxt::ProxyCallbackFileRestorationId const& /*id*/) {
  return nullptr;
}

} // namespace zd
