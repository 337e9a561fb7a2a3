// zdw::CacheManager of CacheManager.h.
#include "web/CacheManager.h"

#include "common/system/ConnectivityProvider.h"
#include "web/APIClient.h"

namespace zdw {

std::shared_ptr<hxc::BaseError<>> CacheManager::init(std::shared_ptr<APIClient> apiClient) {
  if (!apiClient) {
    return hxc::makeError("Webapp API client is nil.");
  }
  auto const connectivity = apiClient->connectivityProvider();
  if (!connectivity) {
    return hxc::makeError("Connectivity provider is nil.");
  }
  _apiClient = std::move(apiClient);
  std::weak_ptr<CacheManager> weakSelf = weak_from_this();
  _connectivityObserverToken = connectivity->connectivityObservable()->addObserverBlock([weakSelf] {
    if (auto self = weakSelf.lock()) {
      self->connectivityStatusChanged();
    }
  });
  return nullptr;
}

} // namespace zdw
