// hxt::FileSystemFSProxy, the folder provider of the file-system proxy: real files in one folder
// of the local disk or, with an empty folder, at every absolute path of the disk.
//
// Ownership: holds only its folder; every file it hands out owns its own stdio file.
// Threads: immutable after safeInit, so any thread may call it (the proxy calls it under its
// own mutex).
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/files/FileSystemProxyProvider.h"

namespace hxt {

class FileSystemFSProxy final : public FileSystemProxyProvider {
public:
  // The folder, possibly empty (then paths are taken as they are). Cannot fail: the result is
  // always null.
  std::shared_ptr<hxc::BaseError<>> safeInit(hxc::String const& folder);

  // The path the folder gives to a requested path: unchanged with an empty folder; otherwise
  // joined below the folder (an absolute path too) and simplified. Empty when the simplified
  // path leaves the folder ("../" components), which no operation then serves.
  [[nodiscard]] hxc::String fixPath(hxc::String const& path) const;

  // A real file opened for reading (policy 0); null when it cannot be opened.
  ProxyReadResult readFileAtPath(hxc::String const& path) override;
  // A real file opened with "w" (created or emptied whatever truncate says); null when it cannot
  // be opened.
  std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override;
  // (modification date, creation date, size) from the disk; null when any is unavailable.
  std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path) override;
  // Null: no callback files are handed out.
  std::shared_ptr<ProxyCallbackFileProvider> providerForId(ProxyCallbackFileRestorationId const& id) override;
  // Null: changes on the disk are not announced.
  std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override;

private:
  hxc::String _folder;       // as given
  hxc::String _folderPrefix; // simplified folder with one trailing "/", for the containment test
};

} // namespace hxt
