// hxt::DocumentDiskProvider: absolute and climbing names of a run's documents, under the read rule.
#include "tex/files/DocumentDiskProvider.h"

#include <dirent.h>

#include <utility>

#include "tex/files/DiskNames.h"
#include "tex/files/FolderConfinement.h"

namespace hxt {

DocumentDiskProvider::DocumentDiskProvider(std::shared_ptr<FileSystemProxyProvider> disk,
                                           std::string const& documentFolder)
    : _disk(std::move(disk)), _folder(documentFolder) {
  while (_folder.size() > 1 && _folder.back() == '/') {
    _folder.pop_back();
  }
  _realFolder = realFolder(_folder);
}

std::pair<std::string, EReadRefusal> DocumentDiskProvider::_served(hxc::String const& path) {
  std::string const name = path.getStdString();
  if (name.empty()) {
    return {{}, EReadRefusal::None};
  }
  // Relative names the document's folder serves itself; only those that climb out of it come
  // here (its provider never leaves the folder).
  if (name.front() != '/') {
    hxc::String const simplified = path.stringBySimplifyingPath();
    if (!(simplified == hxc::String("..") || simplified.hasPrefix("../"))) {
      return {{}, EReadRefusal::None};
    }
  }
  // Judged and served as the bytes the name stands for on the disk.
  std::string const onDisk = name.front() == '/' ? diskPath(name) : _diskRelative(name);
  if (onDisk.front() == '/' && !_rootHolds(onDisk)) {
    return {{}, EReadRefusal::None}; // no such folder on the disk: not a disk path at all
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (auto const found = _verdicts.find(onDisk); found != _verdicts.end()) {
      return found->second;
    }
  }
  std::string real;
  EReadRefusal const refusal = documentReadRefusal(_folder, _realFolder, onDisk, true, &real);
  std::pair<std::string, EReadRefusal> verdict{refusal == EReadRefusal::None ? real : std::string(), refusal};
  // A path that leads nowhere is not kept: a file put there later is judged when it is asked for.
  if (!verdict.first.empty() || refusal != EReadRefusal::None) {
    std::lock_guard<std::mutex> lock(_mutex);
    _verdicts.emplace(onDisk, verdict);
  }
  return verdict;
}

bool DocumentDiskProvider::_rootHolds(std::string_view path) {
  std::size_t start = 0;
  while (start < path.size() && path[start] == '/') {
    ++start;
  }
  std::string_view const first = path.substr(start, path.find('/', start) - start);
  if (first.empty()) {
    return true; // the root itself
  }
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_rootListed) {
    _rootListed = true;
    _rootNames.clear();
    DIR* root = ::opendir("/");
    _rootUnreadable = root == nullptr;
    while (root != nullptr) {
      dirent const* entry = ::readdir(root);
      if (entry == nullptr) {
        ::closedir(root);
        break;
      }
      _rootNames.emplace(entry->d_name);
    }
  }
  // "." and ".." are listed too, so "/../etc" goes on to the rule as the system takes it.
  return _rootUnreadable || _rootNames.count(std::string(first)) > 0;
}

std::string DocumentDiskProvider::_diskRelative(std::string const& name) const {
  std::string const folder = _folder.empty() ? std::string(".") : _folder;
  std::string const joined = diskPath(folder + "/" + name);
  // The folder as given, then the name's part as the disk has it.
  return joined.rfind(folder + "/", 0) == 0 ? joined.substr(folder.size() + 1) : name;
}

ProxyReadResult DocumentDiskProvider::readFileAtPath(hxc::String const& path) {
  auto const [real, refusal] = _served(path);
  if (real.empty()) {
    return {};
  }
  return _disk->readFileAtPath(diskPathString(real));
}

std::shared_ptr<ProxyWriteFile> DocumentDiskProvider::writeFileForPath(hxc::String const&, bool) {
  return nullptr;
}

std::shared_ptr<FSProxyMetadata> DocumentDiskProvider::metadataAtPath(hxc::String const& path) {
  auto const [real, refusal] = _served(path);
  if (real.empty()) {
    return nullptr;
  }
  return _disk->metadataAtPath(diskPathString(real));
}

std::shared_ptr<ProxyCallbackFileProvider>
DocumentDiskProvider::providerForId(ProxyCallbackFileRestorationId const& id) {
  return _disk->providerForId(id);
}

std::shared_ptr<hxc::BaseObservable<>> DocumentDiskProvider::contentUpdateObservable() {
  return _disk->contentUpdateObservable();
}

void DocumentDiskProvider::resetForRun() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _rootListed = false;
    _rootNames.clear();
    _verdicts.clear();
  }
  _disk->resetForRun();
}

bool DocumentDiskProvider::mayServeBelow(std::string_view folder, std::string_view /*name*/) {
  if (folder.empty()) {
    return false;
  }
  if (folder.front() != '/') {
    // Only names that climb out of the document's folder are this provider's.
    hxc::String const simplified = hxc::String(std::string(folder)).stringBySimplifyingPath();
    return simplified == hxc::String("..") || simplified.hasPrefix("../");
  }
  return _rootHolds(folder);
}

EReadRefusal DocumentDiskProvider::readRefusal(hxc::String const& path) {
  return _served(path).second;
}

} // namespace hxt
