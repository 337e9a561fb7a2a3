// zd::WorkspaceFileSystemProxy: the snapshot of the open documents and the engine-facing
// provider operations.
#include "core/workspace/WorkspaceFileSystemProxy.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "common/core/Streams.h"
#include "common/platform/PlatformEncodings.h"
#include "core/documents/DocumentCommon.h"
#include "core/documents/DocumentModel.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/Settings.h"
#include "core/typeset/TypesetJob.h"
#include "core/workspace/Workspace.h"
#include "core/workspace/WorkspaceController.h"
#include "tex/files/FolderConfinement.h"
#include "tex/files/ProxyFile.h"

namespace zd {

hxc::String const WorkspaceFileSystemProxy::kProviderIdentifier("app.zendri.workspace-file-system-proxy");

bool DocCommonReadFileProvider::eof() {
  return !_bytes || _position >= _bytes.size;
}

bool DocCommonReadFileProvider::readData(void* buffer, uint64_t length) {
  if (!_bytes || _position + length > _bytes.size) {
    return false;
  }
  if (length > 0) {
    std::memcpy(buffer, _bytes.data + _position, length);
  }
  _position += length;
  return true;
}

bool DocCommonReadFileProvider::writeData(void const* buffer, uint64_t length) {
  (void)buffer;
  (void)length;
  return false;
}

void WorkspaceFileSystemProxy::safeInit(std::shared_ptr<WorkspaceController> const& controller) {
  {
    std::lock_guard lock(_mutex);
    _controller = controller;
  }
  (void)updateContents();
}

namespace {

// The code points below which the encoding writes each as the one byte of its value: 0x100 for
// one that writes every one-byte code point so (ISO Latin 1), 0x80 for one that writes ASCII so
// (UTF-8, Windows Latin 1 ...), 0 for any other (UTF-16). Found once for each encoding by
// encoding those code points.
uint32_t encodingIdentityLimit(hxc::PlatformEncoding encoding) {
  static std::mutex guard;
  static std::map<hxc::PlatformEncoding, uint32_t> known;
  std::lock_guard lock(guard);
  auto const found = known.find(encoding);
  if (found != known.end()) {
    return found->second;
  }
  auto const writesItself = [encoding](char32_t end) {
    std::vector<char32_t> points;
    for (char32_t point = 1; point < end; ++point) {
      points.push_back(point);
    }
    hxc::String probe;
    probe.loadStorageFromUTF32(points.data(), points.size());
    std::shared_ptr<hxc::Data> const bytes = probe.dataWithPlatformEncoding(encoding);
    if (!bytes || bytes->size() != points.size()) {
      return false;
    }
    for (size_t i = 0; i < points.size(); ++i) {
      if (bytes->ptr()[i] != points[i]) {
        return false;
      }
    }
    return true;
  };
  uint32_t const limit = writesItself(0x100) ? 0x100 : writesItself(0x80) ? 0x80 : 0;
  known.emplace(encoding, limit);
  return limit;
}

// The text's own one-byte storage when it holds the text's bytes in the encoding; none otherwise.
ServedBytes textStorageBytes(hxc::String const& text, hxc::PlatformEncoding encoding) {
  auto const narrow = std::dynamic_pointer_cast<hxc::Latin1StringStorage const>(text.getStorage());
  if (!narrow || narrow->length() == 0) {
    return {};
  }
  uint32_t const limit = encodingIdentityLimit(encoding);
  uint8_t const* const bytes = narrow->data();
  uint64_t const count = narrow->length();
  if (limit == 0 || (limit < 0x100 && std::any_of(bytes, bytes + count, [](uint8_t byte) { return byte >= 0x80; }))) {
    return {};
  }
  return ServedBytes(narrow, bytes, count);
}

} // namespace

ServedBytes WorkspaceFileSystemProxy::_bytesOf(Served& served) {
  if (!served.bytes) {
    served.bytes = textStorageBytes(served.text, served.encoding);
    served.textStorage = static_cast<bool>(served.bytes);
    if (!served.bytes) {
      if (auto encoded = served.text.dataWithPlatformEncoding(served.encoding)) {
        served.bytes = ServedBytes(encoded);
      }
    }
    served.text = hxc::String();
  }
  return served.bytes;
}

ServedBytes WorkspaceFileSystemProxy::_bytesAtPath(hxc::String const& resolved,
                                                                   std::unique_lock<std::mutex>& lock) {
  auto found = _texts.find(resolved);
  if (found == _texts.end()) {
    return {};
  }
  if (found->second.bytes) {
    return found->second.bytes;
  }
  // Encoded without the lock, so that a snapshot taken meanwhile (a keystroke on the
  // application queue) does not wait for it; kept when the text served is still this one.
  Served taken = found->second;
  lock.unlock();
  auto bytes = _bytesOf(taken);
  if (!bytes) {
    // A Unicode text holding what no Unicode encoding writes (a lone surrogate): served empty
    // rather than left to the file on disk.
    hxc::cerr << "WorkspaceFileSystemProxy::readFileAtPath: unable to convert file at path " << resolved
              << " to data, encoding is a likely problem" << std::endl;
    bytes = ServedBytes(std::make_shared<hxc::Data>());
  }
  lock.lock();
  found = _texts.find(resolved);
  if (found != _texts.end() && !found->second.bytes && found->second.revision == taken.revision &&
      found->second.model.lock() == taken.model.lock()) {
    found->second.bytes = bytes;
    found->second.textStorage = taken.textStorage;
    found->second.text = hxc::String();
  }
  return bytes;
}

std::vector<WorkspaceFileSystemProxy::Refusal> WorkspaceFileSystemProxy::updateContents() {
  std::vector<Refusal> refused;
  std::lock_guard lock(_mutex);
  std::map<hxc::String, Served> earlier;
  earlier.swap(_texts);
  _diskPaths.clear();
  auto controller = _controller.lock();
  if (!controller) {
    return refused;
  }
  // Each text is served as the bytes its file holds: in the document's own encoding (the one it
  // was read with), so the engine reads what pdflatex reads from the disk, and a document's
  // \usepackage[latin1]{inputenc} meets Latin-1 bytes. False when the text cannot be encoded.
  auto encode = [&](hxc::String const& path, std::shared_ptr<DocumentCommon> const& document) {
    auto const& model = document->model();
    Served served;
    served.encoding = document->encoding();
    served.model = model;
    served.revision = model->contentsRevision();
    auto const kept = earlier.find(path);
    if (kept != earlier.end() && kept->second.model.lock() == model && kept->second.revision == served.revision &&
        kept->second.encoding == served.encoding) {
      _texts[path] = kept->second; // unchanged since the last snapshot
      return true;
    }
    auto const unicode = hxc::hxcEncodingFromPlatformEncoding(served.encoding);
    served.text = model->contents();
    if (!unicode || (*unicode != hxc::Encoding::UTF8 && *unicode != hxc::Encoding::UTF16LE &&
                     *unicode != hxc::Encoding::UTF16BE && *unicode != hxc::Encoding::UTF32LE &&
                     *unicode != hxc::Encoding::UTF32BE)) {
      // A narrow encoding may not hold every character: found out now, so the run never starts
      // on a text the engine cannot be given.
      if (!_bytesOf(served)) {
        hxc::cerr << "WorkspaceFileSystemProxy::readFileAtPath: unable to convert file at path " << path
                  << " to data, encoding is a likely problem" << std::endl;
        refused.emplace_back(path, hxc::String("The text of this file cannot be encoded in ") +
                                       Settings::titleForExtendedEncoding(served.encoding) +
                                       ", the encoding of the file; change the encoding or the text.");
        return false;
      }
    }
    _texts[path] = std::move(served);
    return true;
  };
  auto workspace = controller->workspace();
  if (workspace && workspace->unsavedWorkspace()) {
    auto root = controller->rootDocumentCommon();
    if (root && root->model()) {
      (void)encode(TypesetJob::kUnsavedWorkspaceFileName, root);
    }
    return refused;
  }
  auto root = controller->rootSearchItem();
  if (!root) {
    return refused;
  }
  auto manager = FileSystemManager::globalManager();
  auto fileSystem = manager ? manager->fileSystemByIdentifier(root->fileSystemIdentifier) : nullptr;
  if (!fileSystem) {
    hxc::cerr << "WorkspaceFileSystemProxy::updateContents: no file system for the project folder " << root->path
              << "; the engine reads the project from disk" << std::endl;
    return refused;
  }
  _rootFileSystem = fileSystem;
  hxc::String const local = fileSystem->localDiskPathForItem(root);
  _rootFolderPath = local.length() > 0 ? local : root->path;
  _realRootFolder = hxt::realFolder(_rootFolderPath.getStdString());
  for (auto const& document : controller->allDocumentCommons()) {
    hxc::String const path = document->filePath();
    if (path.length() == 0) {
      continue;
    }
    // A linked document outside the project's folder ("../shared/preamble.tex") is served as
    // one inside is, unsaved edits included; what the run may read of them the read rule says
    // when the engine asks.
    hxc::String const simplified = path.stringBySimplifyingPath();
    if (document->viewable() && document->model()) {
      // A text that cannot be encoded is neither served nor read from disk: the run does not start.
      (void)encode(simplified, document);
    } else {
      _diskPaths.insert(simplified);
    }
  }
  return refused;
}

hxc::String WorkspaceFileSystemProxy::_resolvedPath(hxc::String const& path) const {
  if (!path.hasPrefix("/") && _rootFileSystem) {
    hxc::String const joined = _rootFolderPath.stringByAppendingPathComponent(path).stringBySimplifyingPath();
    auto [item, error] = _rootFileSystem->makeItemFromPath(joined);
    if (!error && item) {
      hxc::String const local = _rootFileSystem->localDiskPathForItem(item);
      return local.length() > 0 ? local.stringBySimplifyingPath() : joined;
    }
    return path;
  }
  return path.stringBySimplifyingPath();
}

std::pair<std::shared_ptr<DocCommonReadFileProvider>, hxc::String> WorkspaceFileSystemProxy::_providerForPath(
    hxc::String const& path, std::unique_lock<std::mutex>& lock) {
  return _providerForId(hxt::ProxyCallbackFileRestorationId(path, kProviderIdentifier, 0), lock);
}

std::pair<std::shared_ptr<DocCommonReadFileProvider>, hxc::String> WorkspaceFileSystemProxy::_providerForId(
    hxt::ProxyCallbackFileRestorationId const& id, std::unique_lock<std::mutex>& lock) {
  if (!(id.providerId == kProviderIdentifier)) {
    return {nullptr, hxc::String()};
  }
  hxc::String const resolved = _resolvedPath(id.path);
  auto bytes = _bytesAtPath(resolved, lock);
  if (!bytes) {
    return {nullptr, resolved};
  }
  if (id.position > bytes.size) {
    return {nullptr, resolved};
  }
  auto provider = std::make_shared<DocCommonReadFileProvider>(bytes);
  provider->setPosition(id.position);
  return {provider, resolved};
}

hxt::EReadRefusal WorkspaceFileSystemProxy::readRefusal(hxc::String const& path) {
  std::lock_guard lock(_mutex);
  return _readRefusal(path);
}

hxt::EReadRefusal WorkspaceFileSystemProxy::_readRefusal(hxc::String const& path) const {
  if (_rootFolderPath.length() == 0) {
    return hxt::EReadRefusal::None;
  }
  return hxt::documentReadRefusal(_rootFolderPath.getStdString(), _realRootFolder, path.getStdString());
}

hxt::ProxyReadResult WorkspaceFileSystemProxy::readFileAtPath(hxc::String const& path) {
  std::unique_lock lock(_mutex);
  // Most paths asked are no document of the project (the search paths' candidates, the packed
  // tree's own paths): the rule looks at the disk only for one that is.
  hxc::String const served = _resolvedPath(path);
  if ((_texts.count(served) == 0 && _diskPaths.count(served) == 0) || _readRefusal(path) != hxt::EReadRefusal::None) {
    return {};
  }
  auto [provider, resolved] = _providerForPath(path, lock);
  hxt::ProxyReadResult result;
  if (provider) {
    auto file = std::make_shared<hxt::ProxyCallbackFile>();
    if (!file->safeInit(provider, kProviderIdentifier, resolved)) {
      result.file = file;
    }
    return result;
  }
  if (_diskPaths.count(resolved) > 0) {
    auto file = std::make_shared<hxt::ProxyRealFile>();
    if (auto error = file->init(resolved, hxt::EFileSystemProxyMode::Read)) {
      hxc::cerr << "WorkspaceFileSystemProxy::readFileAtPath: error opening file: " << error->message << std::endl;
      return result;
    }
    result.file = file;
  }
  return result;
}

std::shared_ptr<hxt::ProxyWriteFile> WorkspaceFileSystemProxy::writeFileForPath(hxc::String const& path,
                                                                               bool truncate) {
  (void)path;
  (void)truncate;
  std::lock_guard lock(_mutex);
  return nullptr;
}

std::shared_ptr<hxt::FSProxyMetadata> WorkspaceFileSystemProxy::metadataAtPath(hxc::String const& path) {
  std::lock_guard lock(_mutex);
  hxc::String const resolved = _resolvedPath(path);
  if ((_texts.count(resolved) > 0 || _diskPaths.count(resolved) > 0) && _readRefusal(path) == hxt::EReadRefusal::None) {
    return std::make_shared<hxt::FSProxyMetadata>();
  }
  return nullptr;
}

bool WorkspaceFileSystemProxy::mayServeBelow(std::string_view folder, std::string_view /*name*/) {
  std::lock_guard lock(_mutex);
  std::string const below = _resolvedPath(hxc::String(std::string(folder))).getStdString();
  for (auto const& [path, text] : _texts) {
    if (hxt::pathIsBelow(path.getStdString(), below)) {
      return true;
    }
  }
  return std::any_of(_diskPaths.begin(), _diskPaths.end(),
                     [&below](hxc::String const& path) { return hxt::pathIsBelow(path.getStdString(), below); });
}

std::shared_ptr<hxt::ProxyCallbackFileProvider> WorkspaceFileSystemProxy::providerForId(
    hxt::ProxyCallbackFileRestorationId const& id) {
  std::unique_lock lock(_mutex);
  return _providerForId(id, lock).first;
}

std::set<hxc::String> WorkspaceFileSystemProxy::servedTextPaths() {
  std::lock_guard lock(_mutex);
  std::set<hxc::String> paths;
  for (auto const& [path, text] : _texts) {
    (void)text;
    paths.insert(path);
  }
  return paths;
}

std::set<hxc::String> WorkspaceFileSystemProxy::servedDiskPaths() {
  std::lock_guard lock(_mutex);
  return _diskPaths;
}

bool WorkspaceFileSystemProxy::servesTextStorage(hxc::String const& path) {
  std::lock_guard lock(_mutex);
  auto const found = _texts.find(_resolvedPath(path));
  return found != _texts.end() && found->second.textStorage;
}

} // namespace zd
