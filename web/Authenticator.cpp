// zdw::Authenticator of Authenticator.h.
#include "web/Authenticator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/core/JSONFiles.h"
#include "common/core/JSONObject.h"
#include "common/system/FileUtilities.h"
#include "common/core/Streams.h"
#include "common/platform/MemorySecretStore.h"
#include "common/system/Keychain.h"
#include "web/Credentials.h"

namespace zdw {

namespace {

constexpr char const* kServiceNameHead = "com.zendri.";

// Makes the file owner-only before any text goes into it: a new file is created empty with mode
// 0600 and an existing one is narrowed, so the atomic replacement (which keeps the permissions
// of the file it replaces) never exposes the text to others.
void prepareOwnerOnlyFile(hxc::String const& path) {
  std::string const bytes = path.getStdString();
  int const descriptor = ::open(bytes.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (descriptor >= 0) {
    ::close(descriptor);
  }
  ::chmod(bytes.c_str(), 0600);
}

} // namespace

hxc::String Authenticator::defaultServiceName() { return serviceNameForAppNamespace(hxc::currentAppNamespace()); }

hxc::String Authenticator::serviceNameForAppNamespace(hxc::AppNamespace const& appNamespace) {
  return hxc::String(kServiceNameHead) + appNamespace.dottedName + ".webapp" + ".app";
}

hxc::String Authenticator::serviceNamePrefix() {
  // The release namespace's dotted name is the head of every other mode's.
  return hxc::String(kServiceNameHead) + "zendri.";
}

std::shared_ptr<hxc::BaseError<>> Authenticator::init(hxc::String const& identifier, hxc::String const& cacheDirectory,
                                                      std::shared_ptr<hxc::SecretStore> store) {
  hxc::String const prefix = serviceNamePrefix();
  if (!identifier.hasPrefix(prefix)) {
    return hxc::makeError("Keychain identifier must start with '" + prefix + "'; given '" + identifier + "'");
  }
  if (cacheDirectory.length() == 0) {
    return hxc::makeError("Authenticator's cache directory is blank.");
  }
  if (auto error = hxc::ensureFolderExists(cacheDirectory)) {
    return hxc::makeError("Authenticator's cache directory could not be created: " + error->message);
  }
  _cacheDirectory = cacheDirectory;
  _keychain = std::make_shared<hxc::Keychain>();
  std::shared_ptr<hxc::BaseError<>> error;
  if (store) {
    // A session copy of its own, as the process's keychain has, for when that store fails.
    error = _keychain->safeInit(identifier, store, std::make_shared<hxc::MemorySecretStore>());
  } else {
    error = _keychain->safeInit(identifier);
  }
  return error;
}

std::pair<std::shared_ptr<Credentials>, std::shared_ptr<hxc::BaseError<>>> Authenticator::currentCredentials() const {
  auto [secret, error] = _keychain->secretForKey(hxc::String(kKeychainAccount));
  if (error) {
    return {nullptr, error};
  }
  auto const json = hxc::parseJSONObjectFromString(secret);
  if (!json) {
    return {nullptr, hxc::makeError("User credentials may have been tampered with (data type is invalid)")};
  }
  auto credentials = std::make_shared<Credentials>();
  if (auto readError = credentials->initWithJSONRepresentation(json)) {
    return {nullptr, hxc::makeError("Failed to read user credentials from the keychain: " + readError->message)};
  }
  return {credentials, nullptr};
}

std::pair<std::shared_ptr<Credentials>, std::shared_ptr<hxc::BaseError<>>> Authenticator::currentPseudoCredentials()
    const {
  hxc::String const path = pseudoJSONCachePath();
  if (!hxc::fileExistsAtPath(path)) {
    return {nullptr, hxc::makeError("Pseudo credentials not found.")};
  }
  auto [json, error] = hxc::parseJsonFromPath(path);
  if (error || !json) {
    return {nullptr, hxc::makeError("Pseudo credentials not valid (1):" +
                                    (error ? error->message : hxc::String("the file holds no JSON.")))};
  }
  auto credentials = std::make_shared<Credentials>();
  if (auto readError = credentials->initWithPseudoJSONRepresentation(json)) {
    return {nullptr, hxc::makeError("Pseudo credentials not valid (2):" + readError->message)};
  }
  return {credentials, nullptr};
}

hxc::String Authenticator::pseudoJSONCachePath() const {
  hxc::String const service = _keychain ? _keychain->service() : hxc::String();
  return _cacheDirectory.stringByAppendingPathComponent("." + service + ".credentials.json");
}

std::shared_ptr<hxc::BaseError<>> Authenticator::overrideCredentials(std::shared_ptr<Credentials> const& credentials,
                                                                     bool alsoPseudo) const {
  if (!credentials) {
    return hxc::makeError("Cannot register null credentials.");
  }
  auto [text, textError] = hxc::jsonObjectToString(credentials->jsonRepresentationImpl(false));
  if (textError) {
    return hxc::makeError("Failed to create a meaningful string representation of the credentials: " +
                          textError->message);
  }
  if (auto error = _keychain->rememberSecretForKey(hxc::String(kKeychainAccount), text)) {
    // Without a store for secrets (no Secret Service, a locked keyring) the keychain keeps a copy
    // for the session: the user stays signed in until the application quits, which is no failure
    // of the sign-in. Only a secret that is not kept at all is one.
    auto const [kept, keptError] = _keychain->secretForKey(hxc::String(kKeychainAccount));
    if (keptError || !(kept == text)) {
      return error;
    }
    hxc::cerr << "Authenticator: " << error->message << '\n';
    hxc::cerr.flush();
    _keptForSessionOnly.store(true);
  } else {
    _keptForSessionOnly.store(false);
  }
  if (!alsoPseudo) {
    return nullptr;
  }
  auto [pseudoText, pseudoError] = hxc::jsonObjectToString(credentials->jsonRepresentationImpl(true));
  if (pseudoError) {
    return hxc::makeError("Failed to create a pseudo representation of the credentials: " + pseudoError->message);
  }
  hxc::String const path = pseudoJSONCachePath();
  prepareOwnerOnlyFile(path);
  if (hxc::writeStringAtomicallyToPath(pseudoText, path)) {
    return hxc::makeError("Failed to write the pseudo representation of the credentials.");
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> Authenticator::unregisterCurrentCredentials() const {
  auto [credentials, error] = currentCredentials();
  if (error || !credentials) {
    return hxc::makeError("No credentials found in the keychain.");
  }
  if (auto forgetError = _keychain->forgetSecretForKey(hxc::String(kKeychainAccount))) {
    // A store that cannot be reached (no Secret Service) or opened still holds nothing this
    // process can read back: the credentials are gone for this session, and with the pseudo file
    // deleted below no later launch restores them. Refusing would leave the user unable to sign
    // out.
    if (!_keychain->secretForKey(hxc::String(kKeychainAccount)).second) {
      return forgetError;
    }
    hxc::cerr << "Authenticator: " << forgetError->message << '\n';
    hxc::cerr.flush();
  }
  hxc::String const path = pseudoJSONCachePath();
  if (hxc::fileExistsAtPath(path) && !hxc::deletePath(path)) {
    return hxc::makeError("Failed to delete the pseudo representation of the credentials.");
  }
  return nullptr;
}

} // namespace zdw
