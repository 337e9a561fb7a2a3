// zd::FileSystemProxy: the built-in engine's way to files on disk by absolute path when the
// application runs in the sandbox (in place of the engine's plain folder provider, which the
// typeset controller uses outside it). Before it reads a path or its metadata it asks the
// program's file systems to open the path for access, so that a file inside a granted location
// can be read; it remembers what it opened and closes all of it when it is destroyed.
//
// Under the document portal, a path the user knows (outside the sandbox: a host path, as an
// \input names it) is read from where its grant shows it: the granted location whose host path
// holds the path gives the path to read; a path no grant holds is read as it is, which the
// sandbox refuses, so the engine finds nothing and reports the file missing.
//
// Threads: no lock of its own; the engine's file-access objects call their providers under their
// own mutex. Destroyed when the typesetter's search paths are released.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/core/String.h"
#include "tex/files/FileSystemProxyProvider.h"

namespace zd {

class FileSystemItem;
class FileSystemManager;

class FileSystemProxy final : public hxt::FileSystemProxyProvider {
public:
  // The manager asked for file systems (null: the process-wide one) and the lookup of a host
  // path's granted path (empty: the process-wide grants, when a document store is set).
  struct Services {
    std::shared_ptr<FileSystemManager> manager;
    std::function<hxc::String(hxc::String const&)> grantedPathForHostPath;
  };

  FileSystemProxy() = default;
  explicit FileSystemProxy(Services services) : _services(std::move(services)) {}
  ~FileSystemProxy();
  FileSystemProxy(FileSystemProxy const&) = delete;
  FileSystemProxy& operator=(FileSystemProxy const&) = delete;

  // Nothing to set up: the list of opened items starts empty.
  void safeInit() {}

  // Never cached by the engine's proxy (policy 0); an empty handle when the file cannot be read.
  [[nodiscard]] hxt::ProxyReadResult readFileAtPath(hxc::String const& path) override;
  // The path is not opened for access first; the flag is not consulted.
  [[nodiscard]] std::shared_ptr<hxt::ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override;
  // Null when any of size, modification date or creation date cannot be read.
  [[nodiscard]] std::shared_ptr<hxt::FSProxyMetadata> metadataAtPath(hxc::String const& path) override;
  // No callback files are made here, and the contents never announce changes.
  [[nodiscard]] std::shared_ptr<hxt::ProxyCallbackFileProvider> providerForId(
      hxt::ProxyCallbackFileRestorationId const& id) override;
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override { return nullptr; }
  // Any absolute path: what the program's file systems grant is not known before asking them.
  [[nodiscard]] bool mayServeBelow(std::string_view folder, std::string_view /*name*/) override {
    return folder.starts_with('/');
  }

  // For tests: the items opened so far, in the order they were opened.
  [[nodiscard]] std::vector<std::shared_ptr<FileSystemItem>> openedItems() const { return _openedItems; }

private:
  // The path to read for the engine's path (see the header).
  [[nodiscard]] hxc::String _readablePath(hxc::String const& path) const;
  // Opens the path in the file system that covers it, once; the answer of the open is ignored.
  void _ensurePathAccessible(hxc::String const& path);
  [[nodiscard]] std::shared_ptr<FileSystemManager> _manager() const;

  Services _services;
  std::vector<std::shared_ptr<FileSystemItem>> _openedItems;
};

} // namespace zd
