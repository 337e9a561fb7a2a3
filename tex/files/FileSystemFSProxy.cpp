// hxt::FileSystemFSProxy: real files below one folder, or anywhere on the disk without one.
#include "tex/files/FileSystemFSProxy.h"

#include <utility>

#include "common/system/FileUtilities.h"
#include "tex/files/ProxyFile.h"

namespace hxt {

namespace {

std::shared_ptr<ProxyRealFile> openRealFile(hxc::String const& path, EFileSystemProxyMode mode) {
  if (path.length() == 0) {
    return nullptr;
  }
  auto file = std::make_shared<ProxyRealFile>();
  if (file->init(path, mode)) {
    return nullptr; // the provider's answer is "not served", not an error
  }
  return file;
}

} // namespace

std::shared_ptr<hxc::BaseError<>> FileSystemFSProxy::safeInit(hxc::String const& folder) {
  _folder = folder;
  _folderPrefix = hxc::String();
  if (folder.length() > 0) {
    _folderPrefix = folder.stringBySimplifyingPath();
    if (_folderPrefix.length() > 0 && !_folderPrefix.hasSuffix("/")) {
      _folderPrefix.appendCharacter(U'/');
    }
  }
  return nullptr;
}

hxc::String FileSystemFSProxy::fixPath(hxc::String const& path) const {
  if (_folder.length() == 0) {
    return path;
  }
  hxc::String const fixed = _folder.stringByAppendingPathComponent(path).stringBySimplifyingPath();
  // "../" components can climb out of the folder; what lies outside is not this provider's.
  if (_folderPrefix.length() == 0) {
    // The folder simplifies to the current folder ("." or "./"): only relative paths that do
    // not begin by climbing stay inside it.
    bool const climbs = fixed == ".." || fixed.hasPrefix("../");
    return fixed.pathIsAbsolute() || climbs ? hxc::String() : fixed;
  }
  bool const inside = fixed.hasPrefix(_folderPrefix) ||
                      fixed == _folderPrefix.substringToIndex(_folderPrefix.length() - 1);
  return inside ? fixed : hxc::String();
}

ProxyReadResult FileSystemFSProxy::readFileAtPath(hxc::String const& path) {
  auto file = openRealFile(fixPath(path), EFileSystemProxyMode::Read);
  if (!file) {
    return {};
  }
  return ProxyReadResult{std::move(file), EDataCachePolicy::NoCache};
}

std::shared_ptr<ProxyWriteFile> FileSystemFSProxy::writeFileForPath(hxc::String const& path,
                                                                    bool /*truncate*/) {
  return openRealFile(fixPath(path), EFileSystemProxyMode::Write);
}

std::shared_ptr<FSProxyMetadata> FileSystemFSProxy::metadataAtPath(hxc::String const& path) {
  hxc::String const fixed = fixPath(path);
  if (fixed.length() == 0) {
    return nullptr;
  }
  // The size first: most queries are for paths that do not exist (the search paths try every
  // candidate folder), and they then cost one status query instead of three.
  auto const [size, hasSize] = hxc::fileSize(fixed);
  if (!hasSize || size < 0) {
    return nullptr;
  }
  auto const [created, hasCreated] = hxc::fileCreationDate(fixed);
  auto const [modified, hasModified] = hxc::fileModificationDate(fixed);
  if (!hasCreated || !hasModified) {
    return nullptr;
  }
  return std::make_shared<FSProxyMetadata>(
      FSProxyMetadata{modified, created, static_cast<uint64_t>(size)});
}

std::shared_ptr<ProxyCallbackFileProvider>
FileSystemFSProxy::providerForId(ProxyCallbackFileRestorationId const& /*id*/) {
  return nullptr;
}

std::shared_ptr<hxc::BaseObservable<>> FileSystemFSProxy::contentUpdateObservable() {
  return nullptr;
}

} // namespace hxt
