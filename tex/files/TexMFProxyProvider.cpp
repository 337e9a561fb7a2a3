// hxt::TexMFProxyProvider: name-to-path forwarding over the local TeX distribution's scan.
#include "tex/files/TexMFProxyProvider.h"

#include "tex/files/TexMFCacheManager.h"

namespace hxt {

// Answers requests for bare names by turning each name into a full path and passing the request on
// to the wrapped provider. Reading, metadata and restoring by id all go through _fullPath first
// and stop there when the name is not found. safeInit must come first: until both pointers are
// set, no name is found.
std::shared_ptr<hxc::BaseError<>> TexMFProxyProvider::safeInit(std::shared_ptr<FileSystemProxyProvider> wrapped,
                                                              std::shared_ptr<TexMFCacheStateSet> stateSet) {
  _wrapped = std::move(wrapped);
  _stateSet = std::move(stateSet);
  return nullptr;
}

// Found is true only when _wrapped is set, which is why the callers use _wrapped without testing
// it again.
std::pair<hxc::String, bool> TexMFProxyProvider::_fullPath(hxc::String const& name) const {
  if (!_stateSet || !_wrapped) {
    return {hxc::String(), false};
  }
  std::shared_ptr<TexMFCacheState const> const state = _stateSet->currentState();
  if (!state) {
    return {hxc::String(), false};
  }
  return state->lookupPath(name);
}

ProxyReadResult TexMFProxyProvider::readFileAtPath(hxc::String const& path) {
  auto const [fullPath, found] = _fullPath(path);
  if (!found) {
    return ProxyReadResult{nullptr, EDataCachePolicy::NoCache};
  }
  return _wrapped->readFileAtPath(fullPath);
}

std::shared_ptr<ProxyWriteFile> TexMFProxyProvider::writeFileForPath(hxc::String const&, bool) {
  return nullptr;
}

std::shared_ptr<FSProxyMetadata> TexMFProxyProvider::metadataAtPath(hxc::String const& path) {
  auto const [fullPath, found] = _fullPath(path);
  if (!found) {
    return nullptr;
  }
  return _wrapped->metadataAtPath(fullPath);
}

std::shared_ptr<ProxyCallbackFileProvider> TexMFProxyProvider::providerForId(ProxyCallbackFileRestorationId const& id) {
  auto const [fullPath, found] = _fullPath(id.path);
  if (!found) {
    return nullptr;
  }
  // The id is copied so that only its path changes.
  ProxyCallbackFileRestorationId forwarded = id;
  forwarded.path = fullPath;
  return _wrapped->providerForId(forwarded);
}

bool TexMFProxyProvider::mayServeBelow(std::string_view folder, std::string_view /*name*/) {
  // Only the first character counts: "/usr" is refused, an empty folder is accepted.
  return !folder.starts_with('/');
}

std::shared_ptr<hxc::BaseObservable<>> TexMFProxyProvider::contentUpdateObservable() {
  return nullptr;
}

} // namespace hxt
