// zdw::Authenticator: reads, writes and removes the web account's two credential stores: the
// full credentials as one keychain item (service: the authenticator's identifier, account
// "ZendriWebappCredentials", secret: the keychain form's JSON text), and the pseudo-credentials
// file in the cache folder, ".<service>.credentials.json", which names the account without any
// secret so that start-up knows the account before the keychain answers.
//
// The pseudo file is replaced atomically and readable by its owner only. Holds no lock and no
// state that changes after init: any thread; simultaneous writes of the same credentials are
// not coordinated.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/String.h"
#include "common/system/BuildMode.h"

namespace hxc {
class Keychain;
class SecretStore;
} // namespace hxc

namespace zdw {

class Credentials;

class Authenticator {
public:
  // The keychain account under which the credentials are stored.
  static constexpr char const* kKeychainAccount = "ZendriWebappCredentials";

  // The service name of the running build mode's namespace.
  [[nodiscard]] static hxc::String defaultServiceName();
  // The reverse-domain head, the namespace's dotted name, ".webapp" and ".app".
  [[nodiscard]] static hxc::String serviceNameForAppNamespace(hxc::AppNamespace const& appNamespace);
  // The head every build mode's service name begins with.
  [[nodiscard]] static hxc::String serviceNamePrefix();

  // Checks the identifier's prefix and the cache folder (made when missing), binds the keychain
  // to the identifier over the platform's secret store, or over the given one. Errors:
  // "Keychain identifier must start with '<prefix>'; given '<identifier>'", "Authenticator's
  // cache directory is blank.", "Authenticator's cache directory could not be created: " + cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& identifier, hxc::String const& cacheDirectory,
                                                      std::shared_ptr<hxc::SecretStore> store = nullptr);

  // The full credentials from the keychain; exactly one of the pair is null. Keychain errors
  // unchanged; "User credentials may have been tampered with (data type is invalid)" for a
  // secret that is not JSON; "Failed to read user credentials from the keychain: " + cause.
  [[nodiscard]] std::pair<std::shared_ptr<Credentials>, std::shared_ptr<hxc::BaseError<>>> currentCredentials() const;
  // The pseudo credentials from the file: "Pseudo credentials not found.", "Pseudo credentials
  // not valid (1):" + cause, "Pseudo credentials not valid (2):" + cause.
  [[nodiscard]] std::pair<std::shared_ptr<Credentials>, std::shared_ptr<hxc::BaseError<>>> currentPseudoCredentials()
      const;
  [[nodiscard]] hxc::String pseudoJSONCachePath() const;

  // Stores the credentials in the keychain (replacing the item), and with alsoPseudo their
  // pseudo form in the file. Errors: "Cannot register null credentials.", keychain errors
  // unchanged, "Failed to write the pseudo representation of the credentials.".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> overrideCredentials(std::shared_ptr<Credentials> const& credentials,
                                                                     bool alsoPseudo) const;
  // Removes the keychain item and then the pseudo file. "No credentials found in the keychain."
  // (nothing removed) when the keychain holds none; "Failed to delete the pseudo
  // representation of the credentials.".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> unregisterCurrentCredentials() const;
  // Whether the last credentials stored went only to the session's copy, no keyring (secret
  // service) having taken them: they are gone when the application quits. Any thread.
  [[nodiscard]] bool lastCredentialsKeptForSessionOnly() const { return _keptForSessionOnly.load(); }

private:
  std::shared_ptr<hxc::Keychain> _keychain;
  hxc::String _cacheDirectory;
  mutable std::atomic<bool> _keptForSessionOnly{false};
};

} // namespace zdw
