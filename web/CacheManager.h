// zdw::CacheManager: the base of the account manager (and, later, the project manager's owner
// of caches): holds the API client and turns changes of network connectivity into a virtual
// call.
//
// Threads: connectivityStatusChanged runs on the thread that fires the provider's observable,
// and only while the manager exists (the observation holds a weak reference). Always owned by
// shared pointers.
#pragma once

#include <functional>
#include <memory>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"

namespace zdw {

class APIClient;

class CacheManager : public std::enable_shared_from_this<CacheManager> {
public:
  CacheManager() = default;
  virtual ~CacheManager() = default;
  CacheManager(CacheManager const&) = delete;
  CacheManager& operator=(CacheManager const&) = delete;

  // Errors: "Webapp API client is nil.", "Connectivity provider is nil.".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<APIClient> apiClient);

  virtual void runBlockWhenMutationsSynced(std::function<void()> block) = 0;
  virtual void connectivityStatusChanged() {}

  [[nodiscard]] std::shared_ptr<APIClient> apiClient() const { return _apiClient; }

protected:
  std::shared_ptr<APIClient> _apiClient;
  std::shared_ptr<hxc::Deferred> _connectivityObserverToken;
};

} // namespace zdw
