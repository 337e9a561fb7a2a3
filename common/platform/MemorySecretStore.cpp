// hxc::MemorySecretStore: the in-memory secret store.
#include "common/platform/MemorySecretStore.h"

namespace hxc {

// Secrets live in a map keyed by service and key together, so the same key under two services
// names two separate items. Saving, retrieving and forgetting hold the one mutex for their whole
// body and check the injected status before they touch the map, so items saved earlier are found
// again once that status is set back to success.
int32_t MemorySecretStore::saveSecret(String const& service, String const& key, String const& secret) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_injectedStatus != kStatusSuccess) {
    return _injectedStatus;
  }
  // Saving under a name already present replaces its secret and still succeeds; itemCount stays
  // the same.
  _items[ItemName(service.getStdString(), key.getStdString())] = secret;
  return kStatusSuccess;
}

std::pair<String, int32_t> MemorySecretStore::retrieveSecret(String const& service, String const& key) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_injectedStatus != kStatusSuccess) {
    return {String(), _injectedStatus};
  }
  auto const found = _items.find(ItemName(service.getStdString(), key.getStdString()));
  if (found == _items.end()) {
    return {String(), kStatusItemNotFound};
  }
  // The pair is built before the lock is released, so a concurrent forgetSecret cannot invalidate
  // the iterator first.
  return {found->second, kStatusSuccess};
}

int32_t MemorySecretStore::forgetSecret(String const& service, String const& key) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (_injectedStatus != kStatusSuccess) {
    return _injectedStatus;
  }
  return _items.erase(ItemName(service.getStdString(), key.getStdString())) > 0 ? kStatusSuccess
                                                                                : kStatusItemNotFound;
}

void MemorySecretStore::injectFailure(int32_t status) {
  std::lock_guard<std::mutex> lock(_mutex);
  _injectedStatus = status;
}

std::size_t MemorySecretStore::itemCount() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _items.size();
}

} // namespace hxc
