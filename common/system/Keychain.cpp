// hxc::Keychain: secrets in the platform's store, with a session-only copy when it fails.
#include "common/system/Keychain.h"

#include "common/platform/MemorySecretStore.h"
#include "common/platform/SecretStore.h"

namespace hxc {

namespace {

String withStatus(char const* text, int32_t status) {
  return String(text) + String(static_cast<int>(status)) + ").";
}

} // namespace

std::shared_ptr<SecretStore> Keychain::sessionSecretStore() {
  static std::shared_ptr<SecretStore> const store = std::make_shared<MemorySecretStore>();
  return store;
}

std::shared_ptr<BaseError<>> Keychain::safeInit(String const& service) {
  return safeInit(service, platformSecretStore(), sessionSecretStore());
}

std::shared_ptr<BaseError<>> Keychain::safeInit(String const& service, std::shared_ptr<SecretStore> store,
                                                std::shared_ptr<SecretStore> sessionStore) {
  _service = service;
  _store = std::move(store);
  _sessionStore = std::move(sessionStore);
  return nullptr;
}

std::shared_ptr<BaseError<>> Keychain::rememberSecretForKey(String const& key, String const& secret) {
  if (key.length() == 0) {
    return makeError("Cannot set a secret for a blank key.");
  }
  if (secret.length() == 0) {
    return makeError("Cannot set blank secrets.");
  }
  (void)forgetSecretForKey(key); // an older item for the key goes first
  int32_t const status = _store->saveSecret(_service, key, secret);
  if (status == SecretStore::kStatusSuccess) {
    return nullptr;
  }
  String message = withStatus("Secret could not be saved to keychain (", status);
  // A store that cannot hold U+0000 would not take it the next time either; anything else (no
  // Secret Service, a locked keyring) still leaves the user signed in for this session.
  if (status != SecretStore::kStatusParameterError &&
      _sessionStore->saveSecret(_service, key, secret) == SecretStore::kStatusSuccess) {
    message.appendString(" It is kept in memory until the application quits.");
  }
  return makeError(message);
}

std::shared_ptr<BaseError<>> Keychain::forgetSecretForKey(String const& key) {
  if (key.length() == 0) {
    return makeError("Cannot clear secret for blank keys.");
  }
  bool const hadSessionCopy = _sessionStore->forgetSecret(_service, key) == SecretStore::kStatusSuccess;
  int32_t const status = _store->forgetSecret(_service, key);
  if (status == SecretStore::kStatusSuccess || (status == SecretStore::kStatusItemNotFound && hadSessionCopy)) {
    return nullptr;
  }
  return makeError(withStatus("Secret could not be cleared from the keychain (", status));
}

std::pair<String, std::shared_ptr<BaseError<>>> Keychain::secretForKey(String const& key) {
  if (key.length() == 0) {
    return {String(), makeError("Cannot retrieve secrets for blank keys.")};
  }
  // A session copy exists only while the store failed to take the latest secret for the key.
  auto const [sessionSecret, sessionStatus] = _sessionStore->retrieveSecret(_service, key);
  if (sessionStatus == SecretStore::kStatusSuccess) {
    return {sessionSecret, nullptr};
  }
  auto const [secret, status] = _store->retrieveSecret(_service, key);
  if (status == SecretStore::kStatusSuccess) {
    return {secret, nullptr};
  }
  if (status == SecretStore::kStatusItemNotFound) {
    return {String(), makeError(withStatus("Secret not found in the keychain (", status))};
  }
  return {String(), makeError(withStatus("Secret could not be retrieved from the keychain (", status))};
}

int32_t _saveSecretForKey(String const& service, String const& key, String const& secret) {
  return platformSecretStore()->saveSecret(service, key, secret);
}

String _retrieveSecretForKey(String const& service, String const& key, int32_t& status) {
  auto [secret, result] = platformSecretStore()->retrieveSecret(service, key);
  status = result;
  return result == SecretStore::kStatusSuccess ? secret : String();
}

int32_t _forgetSecretForKey(String const& service, String const& key) {
  return platformSecretStore()->forgetSecret(service, key);
}

} // namespace hxc
