// hxt::TexMFProxyProvider: a provider of the engine's file system that serves the files of the
// local TeX distribution by bare name, looking the name up in the current state of a
// TexMFCacheStateSet and handing the full path to a wrapped provider that reads absolute paths.
//
// Holds the state set and the wrapped provider by shared pointer; never writes and never
// announces changes. Takes no lock of its own: each request reads the set's current state once
// (old or new, each whole) and keeps it for the rest of the request, so a new scan published
// meanwhile never blocks or tears it.
#pragma once

#include <memory>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "tex/files/FileSystemProxyProvider.h"

namespace hxt {

class TexMFCacheStateSet;

class TexMFProxyProvider final : public FileSystemProxyProvider {
public:
  // Stores both. Cannot fail: the answer is always null.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> safeInit(std::shared_ptr<FileSystemProxyProvider> wrapped,
                                                          std::shared_ptr<TexMFCacheStateSet> stateSet);

  // The wrapped provider's answer for the full path of the name; a null file (not cached) when
  // the name is not in the state or there is no state yet.
  [[nodiscard]] ProxyReadResult readFileAtPath(hxc::String const& path) override;
  // Always null: the provider never writes.
  [[nodiscard]] std::shared_ptr<ProxyWriteFile> writeFileForPath(hxc::String const& path, bool truncate) override;
  [[nodiscard]] std::shared_ptr<FSProxyMetadata> metadataAtPath(hxc::String const& path) override;
  // The id with its path replaced by the full path, passed to the wrapped provider.
  [[nodiscard]] std::shared_ptr<ProxyCallbackFileProvider> providerForId(
      ProxyCallbackFileRestorationId const& id) override;
  // Always null: the provider's contents change only through a new scan, which no reader needs
  // to be told of (each request reads the current state).
  [[nodiscard]] std::shared_ptr<hxc::BaseObservable<>> contentUpdateObservable() override;
  // Bare names only: never a path below an absolute folder.
  [[nodiscard]] bool mayServeBelow(std::string_view folder, std::string_view name) override;

private:
  // The full path of the name and whether it was found; never found while there is no state or
  // no wrapped provider.
  [[nodiscard]] std::pair<hxc::String, bool> _fullPath(hxc::String const& name) const;

  std::shared_ptr<TexMFCacheStateSet> _stateSet;
  std::shared_ptr<FileSystemProxyProvider> _wrapped;
};

} // namespace hxt
