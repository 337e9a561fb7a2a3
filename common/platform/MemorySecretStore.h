// hxc::MemorySecretStore: a secret store held in the process's memory only, never written
// anywhere; the session store of hxc::Keychain when no Secret Service is reachable, and the
// store of tests, which can make it fail with any status.
//
// Owns its items under one mutex; every operation may run on any thread at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "common/platform/SecretStore.h"

namespace hxc {

class MemorySecretStore : public SecretStore {
public:
  MemorySecretStore() = default;

  [[nodiscard]] int32_t saveSecret(String const& service, String const& key, String const& secret) override;
  [[nodiscard]] std::pair<String, int32_t> retrieveSecret(String const& service, String const& key) override;
  [[nodiscard]] int32_t forgetSecret(String const& service, String const& key) override;

  // While the status is not kStatusSuccess, every operation fails with it and changes nothing.
  void injectFailure(int32_t status);
  [[nodiscard]] std::size_t itemCount();

private:
  using ItemName = std::pair<std::string, std::string>; // service, key (UTF-8)

  std::mutex _mutex;
  std::map<ItemName, String> _items; // guarded by _mutex
  int32_t _injectedStatus = kStatusSuccess; // guarded by _mutex
};

} // namespace hxc
