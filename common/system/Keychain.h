// hxc::Keychain: keeps short secrets (the web service's credentials) in the user's secret store
// as generic items, one per key under one service name; and the three primitives over the
// platform's store.
//
// Where the secret store cannot take a secret (no Secret Service reachable, a locked keyring),
// the secret is kept in the process's memory for this session only and the failure is still
// reported: nothing is ever written to a clear-text file. Reads look at that session copy
// first, so a secret remembered during the session stays readable until it is forgotten.
//
// Holds the service name and two stores fixed by safeInit, and takes no lock of its own: any
// thread may call it (the stores are thread-safe); calls for the same key are not serialised.
// Every call blocks on the store (a D-Bus round trip for the platform store).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/String.h"

namespace hxc {

class SecretStore;

class Keychain {
public:
  Keychain() = default;

  // The platform's store, with the process-wide session store behind it. Cannot fail.
  [[nodiscard]] std::shared_ptr<BaseError<>> safeInit(String const& service);
  // Explicit stores (tests, other platforms). Cannot fail.
  [[nodiscard]] std::shared_ptr<BaseError<>> safeInit(String const& service, std::shared_ptr<SecretStore> store,
                                                      std::shared_ptr<SecretStore> sessionStore);

  [[nodiscard]] String service() const { return _service; }

  // Errors: "Cannot set a secret for a blank key.", "Cannot set blank secrets.", and "Secret
  // could not be saved to keychain (N)." followed, when the secret is kept for the session,
  // by " It is kept in memory until the application quits.".
  [[nodiscard]] std::shared_ptr<BaseError<>> rememberSecretForKey(String const& key, String const& secret);
  // Errors: "Cannot clear secret for blank keys.", "Secret could not be cleared from the
  // keychain (N)." (N is -25300 when there was nothing to forget).
  [[nodiscard]] std::shared_ptr<BaseError<>> forgetSecretForKey(String const& key);
  // The secret, or the empty String and "Cannot retrieve secrets for blank keys.", "Secret not
  // found in the keychain (-25300)." or "Secret could not be retrieved from the keychain (N).".
  [[nodiscard]] std::pair<String, std::shared_ptr<BaseError<>>> secretForKey(String const& key);

  // Where secrets go for the rest of the session when the platform's store fails.
  [[nodiscard]] static std::shared_ptr<SecretStore> sessionSecretStore();

private:
  String _service;
  std::shared_ptr<SecretStore> _store;
  std::shared_ptr<SecretStore> _sessionStore;
};

// The primitives over the platform's store, answering its status (0 for success). A Secret
// Service item has no reference to hand back, so none is.
[[nodiscard]] int32_t _saveSecretForKey(String const& service, String const& key, String const& secret);
// The secret when status is 0, otherwise the empty String.
[[nodiscard]] String _retrieveSecretForKey(String const& service, String const& key, int32_t& status);
[[nodiscard]] int32_t _forgetSecretForKey(String const& service, String const& key);

} // namespace hxc
