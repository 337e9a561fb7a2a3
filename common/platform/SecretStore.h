// hxc::SecretStore: the platform's store of short secrets, generic items each named by a
// service and an account (key), as hxc::Keychain uses it; and the process-wide platform store.
//
// Implementations: LibsecretSecretStore (the freedesktop Secret Service) and MemorySecretStore
// (tests, and the session-only store used when no Secret Service is reachable). Every
// implementation may be called from any thread at once.
//
// Statuses are the keychain's numbers, whatever the backend, so that the accessor's messages
// read the same on every platform and the not-found case is always recognised.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/core/String.h"

namespace hxc {

class SecretStore {
public:
  static constexpr int32_t kStatusSuccess = 0;
  // A service, key or secret the store cannot hold as given (one holding U+0000, which would
  // silently name another item).
  static constexpr int32_t kStatusParameterError = -50;
  // No store could be reached (no session bus, no Secret Service on it, the bus went away).
  static constexpr int32_t kStatusUnavailable = -25291;
  // The store is locked and was not unlocked (prompt refused or impossible).
  static constexpr int32_t kStatusAuthorisationFailed = -25293;
  static constexpr int32_t kStatusItemNotFound = -25300;
  // Any other failure of the store.
  static constexpr int32_t kStatusInternalError = -26276;

  SecretStore() = default;
  SecretStore(SecretStore const&) = delete;
  SecretStore& operator=(SecretStore const&) = delete;
  virtual ~SecretStore() = default;

  // Adds the item, replacing one with the same service and key.
  [[nodiscard]] virtual int32_t saveSecret(String const& service, String const& key, String const& secret) = 0;
  // The secret and kStatusSuccess, or the empty String and the failure.
  [[nodiscard]] virtual std::pair<String, int32_t> retrieveSecret(String const& service, String const& key) = 0;
  // Deletes the item; kStatusItemNotFound when there is none.
  [[nodiscard]] virtual int32_t forgetSecret(String const& service, String const& key) = 0;
};

// The platform's store (the Secret Service over libsecret), made once on first use.
[[nodiscard]] std::shared_ptr<SecretStore> platformSecretStore();

} // namespace hxc
