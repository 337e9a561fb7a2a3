// hxt::DocumentDiskProvider: absolute and climbing names of a run's documents, under the read rule.
#include "tex/files/DocumentDiskProvider.h"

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

std::pair<std::string, EReadRefusal> DocumentDiskProvider::_served(hxc::String const& path) const {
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
  std::string real;
  EReadRefusal const refusal = documentReadRefusal(_folder, _realFolder, onDisk, true, &real);
  return {refusal == EReadRefusal::None ? real : std::string(), refusal};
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
  _disk->resetForRun();
}

EReadRefusal DocumentDiskProvider::readRefusal(hxc::String const& path) {
  return _served(path).second;
}

} // namespace hxt
