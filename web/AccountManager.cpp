// zdw::AccountManager of AccountManager.h: creation, restore at start-up, sign-in, sign-out and
// the rebuild of the account state.
#include "web/AccountManager.h"

#include <iostream>
#include <mutex>

#include "common/core/Streams.h"
#include "common/core/Time.h"
#include "common/system/AppFolders.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/FileUtilities.h"
#include "common/system/HTTPError.h"
#include "common/system/QueueManager.h"
#include "common/system/ServerTable.h"
#include "web/APIClient.h"
#include "web/APIError.h"
#include "web/APIRequest.h"
#include "web/APIResponse.h"
#include "web/AccountCache.h"
#include "web/Authenticator.h"
#include "web/Credentials.h"
#include "web/NotificationClient.h"
#include "web/ProjectManager.h"
#include "web/Records.h"

namespace zdw {

namespace {

// Binds the stored credentials, the user's cache folder and the shared API client into one
// signed-in state. Restore at start-up, sign-in and sign-out meet in _updateAPIClient, which sets
// the credentials and then builds the local state in _signInLocally or removes it in
// _signOutLocally; both announce a completed change through signinStateObservable. _mutex guards
// the pointers and paths and is held only to copy or swap them, while disk work, network work and
// notifications run outside it.
void logLine(hxc::String const& text) {
  hxc::cerr << text << '\n';
  hxc::cerr.flush();
}

// Moves an account file the cache could not take to "<path>.rejected-<time>" (never over an
// earlier one), so that a sign-in can make the file afresh and nothing of it is lost.
bool moveRejectedAccountFileAside(hxc::String const& path) {
  hxc::String const stem = path + ".rejected-" + hxc::String(static_cast<unsigned long long>(hxc::currentTimestamp()));
  // The first try uses the plain time stamp, the later ones add "-1" to "-99". A name already
  // taken and a move that failed both lead to the next name; after 100 tries the file is left
  // where it is and the answer is false.
  for (int attempt = 0; attempt < 100; ++attempt) {
    hxc::String const aside = attempt == 0 ? stem : stem + "-" + hxc::String(attempt);
    if (hxc::itemExistsAtPath(aside)) {
      continue;
    }
    // A result that tests false means the move succeeded, the reverse of deletePath, whose result
    // tests true on success.
    if (!hxc::movePath(path, aside, false)) {
      logLine("The account file " + path + " could not be read; it was moved aside to " + aside + ".");
      return true;
    }
  }
  return false;
}

// The host of the web service's base URL, as the log lines name the service.
hxc::String webServiceDomain() {
  std::string url = hxc::APIServerURL().getStdString();
  size_t const scheme = url.find("://");
  if (scheme != std::string::npos) {
    url = url.substr(scheme + 3);
  }
  // The text is cut at the first slash after the scheme, so a port stays part of it. A URL without
  // a slash there is used to its end.
  size_t const slash = url.find('/');
  return hxc::String(slash == std::string::npos ? url : url.substr(0, slash));
}

} // namespace

// The set-up runs once per process, so a failure is final: later calls do not try again and return
// null as well. Callers have to be ready for null, which is also the answer when no web service is
// configured.
std::shared_ptr<AccountManager> AccountManager::defaultManager() {
  static std::once_flag once;
  static std::shared_ptr<AccountManager> manager;
  std::call_once(once, [] {
    // A deployment without a web service has no account: nothing is restored, nothing contacted.
    if (hxc::APIServerURL().length() == 0) {
      logLine("Zendri Vaneth is not configured: the deployment sets no web service.");
      return;
    }
    auto client = std::make_shared<APIClient>();
    if (auto error = client->init(hxc::ConnectivityProvider::globalConnectivity(), hxc::APIServerURL())) {
      logLine("Failed to create an API client: " + error->message);
      return;
    }
    // This is done before the manager's init receives the client, because a restore there already
    // hands the client on to the caches.
    client->trustDeploymentCertificateAuthority();
    auto created = std::make_shared<AccountManager>();
    if (auto error = created->init(client, Authenticator::defaultServiceName(), hxc::baseWebappCacheDirectory())) {
      logLine("Failed to create the default account manager: " + error->message);
      return;
    }
    // Published only after init has succeeded, so a half-built manager is never returned.
    manager = created;
  });
  return manager;
}

std::shared_ptr<hxc::BaseError<>> AccountManager::init(std::shared_ptr<APIClient> apiClient,
                                                       hxc::String const& keychainServiceName,
                                                       hxc::String const& cacheRoot) {
  return init(std::move(apiClient), keychainServiceName, cacheRoot, Options());
}

// Checks the cache root, sets up the authenticator and then tries to restore the last account. A
// null result does not mean that someone is signed in: a restore that fails is logged and also
// ends with null.
std::shared_ptr<hxc::BaseError<>> AccountManager::init(std::shared_ptr<APIClient> apiClient,
                                                       hxc::String const& keychainServiceName,
                                                       hxc::String const& cacheRoot, Options options) {
  if (auto error = CacheManager::init(std::move(apiClient))) {
    return error;
  }
  _options = std::move(options);
  if (cacheRoot.length() == 0) {
    return hxc::makeError("Base webapp cache directory is blank.");
  }
  hxc::String const standardRoot = hxc::baseWebappCacheDirectory();
  // Whole user folders below this root are deleted later on, so its path has to begin with that of
  // the standard directory. The standard directory itself is accepted.
  if (!cacheRoot.hasPrefix(standardRoot)) {
    return hxc::makeError("Base directory for webapp cache '" + cacheRoot + "' must be inside the standard cache directory '" +
                          standardRoot + "'.");
  }
  if (auto error = hxc::ensureFolderExists(cacheRoot)) {
    return hxc::makeError("Failed create the root directory for webapp cache '" + cacheRoot + "': " + error->message);
  }
  auto authenticator = std::make_shared<Authenticator>();
  if (auto error = authenticator->init(keychainServiceName, cacheRoot, _options.secretStore)) {
    return error;
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _cacheRoot = cacheRoot;
    _authenticator = authenticator;
    projectManager = nullptr;
  }
  // The observable has to exist before the restore below, since _signInLocally notifies it when it
  // succeeds.
  signinStateObservable = std::make_shared<hxc::BaseObservable<>>();
  if (auto error = signinStateObservable->safeInit()) {
    return error;
  }

  // The restore works from the pseudo credentials, whose pubId names the user's folder.
  // _startBackgroundCredentialRead replaces them later with the result of the full read.
  auto [pseudo, pseudoError] = authenticator->currentPseudoCredentials();
  if (!pseudoError && pseudo) {
    if (hxc::folderExistsAtPath(cacheRoot.stringByAppendingPathComponent(pseudo->pubId))) {
      // The three nulls tell _signInLocally to take the records from "account.json" instead of
      // from a fresh reply.
      if (auto error = _updateAPIClient(pseudo, nullptr, nullptr, nullptr)) {
        // A restore that cannot be made ("account.json" missing, unreadable, or holding no user)
        // leaves the account signed out for this run, its files as they are: the next sign-in
        // makes the account cache again over the same folder, so what the project cache holds
        // (changes not yet sent among it) is kept, and the account is not lost for good.
        logLine("Failed to create a webapp client for " + webServiceDomain() + ": " + error->message +
                "; starting signed out, the account's files are kept until the user signs in again.");
        _forgetRestoredAccount();
        // Returning here also skips the background read, which could put credentials back and make
        // signedIn() true for an account whose caches were just dropped.
        return nullptr;
      }
    } else {
      logLine("User credentials found for a " + webServiceDomain() +
              " account in the keychain, but local cache has been deleted. Erasing credentials. User must sign in "
              "again.");
      if (auto error = authenticator->unregisterCurrentCredentials()) {
        logLine("Failed to delete keychain credentials during bad init: " + error->message);
      }
    }
    _startBackgroundCredentialRead();
    return nullptr;
  }
  std::vector<hxc::String> const stale = currentLocalCacheFolders();
  if (!stale.empty()) {
    logLine("No user credentials found for a " + webServiceDomain() + " account. Deleting stale " +
            hxc::String(static_cast<unsigned long long>(stale.size())) + " caches.");
    (void)deleteStaleLocalCachesIfExist();
  }
  return nullptr;
}

// Clears the state in memory only: files and stored credentials stay, and the sign-in observers
// are not notified.
void AccountManager::_forgetRestoredAccount() {
  std::shared_ptr<NotificationClient> client;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _credentials = nullptr;
    _accountCache = nullptr;
    projectManager = nullptr;
    // The client is moved out under the lock but stopped after it is released. The mutex is not
    // recursive, so code run by stopListening that asked this manager for its state would
    // otherwise block.
    client = std::move(_notificationClient);
    _notificationClient = nullptr;
    _userDataDirectory = hxc::String();
  }
  (void)_apiClient->updateCredentials(nullptr);
  if (client) {
    client->stopListening();
  }
}

void AccountManager::_startBackgroundCredentialRead() {
  // The block holds a strong pointer, which keeps the manager alive until the read has ended. It
  // also means that the manager must already be owned by a shared pointer when this is called.
  auto self = std::static_pointer_cast<AccountManager>(shared_from_this());
  hxc::runBlockInBackground([self] {
    // The read happens before the lock is taken, so a slow keychain does not hold up the
    // accessors.
    auto [credentials, error] = self->_authenticator->currentCredentials();
    {
      std::lock_guard<std::mutex> lock(self->_mutex);
      self->_credentials = credentials;
    }
    (void)self->_apiClient->updateCredentials(credentials);
  });
}

std::vector<hxc::String> AccountManager::currentLocalCacheFolders() const {
  hxc::String root;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    root = _cacheRoot;
  }
  // Only names that begin with "user_" are found. The folders are named by pubId in
  // _signInLocally, so one with another kind of name would not be counted as a cache here.
  return hxc::contentsOfDirectoryAtPathMatchingPattern(root, hxc::String("user_*")).first;
}

std::shared_ptr<hxc::BaseError<>> AccountManager::deleteStaleLocalCachesIfExist() const {
  for (hxc::String const& path : currentLocalCacheFolders()) {
    logLine("A stale user cache directory found at '" + path +
            "'; deleting this as we do not have any credentials in the keychain.");
    // Paths of 10 characters or fewer are left in place, which keeps a blank path or one close to
    // the file system's root from being deleted.
    if (path.length() > 10) {
      (void)hxc::deletePath(path);
    }
  }
  return nullptr;
}

// Follows the credentials alone. _updateAPIClient sets them before the local state is built, so
// true does not promise that accountCache() or the project manager is already there.
bool AccountManager::signedIn() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _credentials != nullptr;
}

bool AccountManager::signInRemembered() const {
  std::shared_ptr<Authenticator> authenticator;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    authenticator = _authenticator;
  }
  // Before init has set an authenticator the answer is true, the same as for credentials that are
  // kept.
  return !authenticator || !authenticator->lastCredentialsKeptForSessionOnly();
}

std::shared_ptr<AccountCache> AccountManager::accountCache() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _accountCache;
}

std::shared_ptr<NotificationClient> AccountManager::notificationClient() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _notificationClient;
}

// The copy made under the lock keeps the project manager alive for the caller, even if a sign-out
// clears the member in the meantime.
std::shared_ptr<ProjectManager> AccountManager::projectManagerSnapshot() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return projectManager;
}

std::shared_ptr<User> AccountManager::user() const {
  auto const cache = accountCache();
  return cache ? cache->user() : nullptr;
}

std::shared_ptr<Plan> AccountManager::plan() const {
  auto const cache = accountCache();
  return cache ? cache->plan() : nullptr;
}

std::shared_ptr<Subscription> AccountManager::subscription() const {
  auto const cache = accountCache();
  return cache ? cache->subscription() : nullptr;
}

std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> AccountManager::userDataDirectory() const {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_credentials) {
    return {hxc::String(), hxc::makeError("User not signed in.")};
  }
  return {_userDataDirectory, nullptr};
}

std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> AccountManager::cachePath() const {
  auto [directory, error] = userDataDirectory();
  if (error) {
    return {hxc::String(), error};
  }
  return {directory.stringByAppendingPathComponent(hxc::String("account.json")), nullptr};
}

// With an account cache the block is handed over to wait there. Signed out, it runs at once on the
// calling thread, before this method returns.
void AccountManager::runBlockWhenMutationsSynced(std::function<void()> block) {
  if (auto cache = accountCache()) {
    cache->runBlockWhenMutationsSynced(std::move(block));
  } else if (block) {
    // Signed out: no changes can be waiting.
    block();
  }
}

// The credentials are set in the manager and in the API client before the local work starts. An
// error from that work does not undo them here; the restore in init calls _forgetRestoredAccount
// for that purpose.
std::shared_ptr<hxc::BaseError<>> AccountManager::_updateAPIClient(std::shared_ptr<Credentials> credentials,
                                                                   std::shared_ptr<User> user,
                                                                   std::shared_ptr<Plan> plan,
                                                                   std::shared_ptr<Subscription> subscription) {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _credentials = credentials;
  }
  (void)_apiClient->updateCredentials(credentials);
  if (!credentials) {
    return _signOutLocally();
  }
  return _signInLocally(credentials, user, plan, subscription);
}

std::shared_ptr<hxc::BaseError<>> AccountManager::_signOutLocally() {
  // This test stands before the first deletion, so a refusal leaves the caches and the folder
  // whole. signout() makes the same test, but new work may have been added while its request was
  // under way.
  if (auto manager = projectManagerSnapshot(); manager && manager->hasUnsyncedWork()) {
    return hxc::makeError(hxc::String("Failed to destroy the local project cache: there are changes that have not "
                                      "reached the web service yet."));
  }
  if (auto cache = accountCache()) {
    // An error here or from the project manager ends the sign-out early: the user's folder is kept
    // and the observers are not notified.
    if (auto error = cache->erase()) {
      return error;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    _accountCache = nullptr;
  }
  if (auto manager = projectManagerSnapshot()) {
    if (auto error = manager->destroy()) {
      return hxc::makeError("Failed to destroy the local project cache: " + error->message);
    }
    std::shared_ptr<NotificationClient> client;
    {
      std::lock_guard<std::mutex> lock(_mutex);
      projectManager = nullptr;
      client = std::move(_notificationClient);
      _notificationClient = nullptr;
    }
    if (client) {
      client->stopListening();
    }
  }
  hxc::String directory;
  hxc::String root;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    directory = _userDataDirectory;
    root = _cacheRoot;
  }
  // The account is signed out whatever happens to its folder; one left on disk is reported, for
  // it may hold the account's files.
  std::shared_ptr<hxc::BaseError<>> error;
  // The deletion is the last operand, so it runs only if the path is not blank, begins with the
  // cache root and names an existing folder. When one of these fails, there is nothing to delete
  // and no error.
  if (directory.length() >= 2 && directory.hasPrefix(root) && hxc::folderExistsAtPath(directory) &&
      !hxc::deletePath(directory)) {
    std::cerr << "Failed to delete the root data directory when no user is signed in." << std::endl;
    error = hxc::makeError("Signed out, but failed to delete the account's local data folder " + directory + ".");
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _userDataDirectory = hxc::String();
  }
  // Notified after the members have been cleared and with no lock held, so an observer may call
  // the accessors and finds the account signed out. This happens even when the folder could not be
  // deleted.
  signinStateObservable->notify();
  return error;
}

// Serves two cases, told apart by user. A sign-in passes the fresh records, which are saved over
// the cached ones; a restore passes null and relies on what the files hold.
std::shared_ptr<hxc::BaseError<>> AccountManager::_signInLocally(std::shared_ptr<Credentials> const& credentials,
                                                                 std::shared_ptr<User> const& user,
                                                                 std::shared_ptr<Plan> const& plan,
                                                                 std::shared_ptr<Subscription> const& subscription) {
  hxc::String directory;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _userDataDirectory = _cacheRoot.stringByAppendingPathComponent(credentials->pubId);
    directory = _userDataDirectory;
  }
  if (auto error = hxc::ensureFolderExists(directory)) {
    return hxc::makeError("Failed create the root directory for user data: " + error->message);
  }
  // A restore must find its files: a missing "account.json" is then an error instead of an empty
  // account. The same choice is passed on to the project manager below.
  hxc::Serialiser::Behaviour const behaviour =
      user ? hxc::Serialiser::MayCreateMissingFile : hxc::Serialiser::RequireExistingFile;
  hxc::String const accountPath = directory.stringByAppendingPathComponent(hxc::String("account.json"));
  auto cache = std::make_shared<AccountCache>();
  auto cacheError = cache->init(accountPath, behaviour, _apiClient);
  // Signing in brings every record of the account afresh: a file the cache cannot take is moved
  // aside and made again, rather than barring the account from signing in for good.
  if (cacheError && user && hxc::fileExistsAtPath(accountPath) && moveRejectedAccountFileAside(accountPath)) {
    // A new cache is used for the second try, since a failed read can leave the first one partly
    // filled. There is no third try.
    cache = std::make_shared<AccountCache>();
    cacheError = cache->init(accountPath, behaviour, _apiClient);
  }
  if (cacheError) {
    std::lock_guard<std::mutex> lock(_mutex);
    _accountCache = nullptr;
    return hxc::makeError("Failed create a cache for the account cache: " + cacheError->message);
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _accountCache = cache;
  }
  if (user) {
    if (auto error = cache->update(user, plan, subscription)) {
      return hxc::makeError("Failed update the cache with new user account details: " + error->message);
    }
  } else if (!cache->user()) {
    // The project manager and the notification client below both need the user, so a cache without
    // one ends the restore here.
    return hxc::makeError("Failed update the account cache (user is nil).");
  }
  auto manager = std::make_shared<ProjectManager>();
  // Only the low 32 bits of the 64-bit session id are passed on: 4294967301, which is 2^32 + 5,
  // becomes 5.
  if (auto error = manager->init(cache->user(), static_cast<int32_t>(credentials->sessionId & 0xffffffff), _apiClient,
                                 directory.stringByAppendingPathComponent(hxc::String(kProjectsFolderName)), behaviour)) {
    logLine(error->message);
    std::lock_guard<std::mutex> lock(_mutex);
    projectManager = nullptr;
    return hxc::makeError("Failed create a project manager for signed in user: " + error->message);
  }
  auto [client, clientError] = _startNotificationClient(cache->user()->id);
  std::shared_ptr<NotificationClient> previousClient;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    // Both pointers are swapped under one lock, so the new project manager and its client, which
    // may be null, take effect together.
    projectManager = manager;
    previousClient = std::move(_notificationClient);
    _notificationClient = client;
  }
  // The previous user's listener would otherwise run on for the rest of the process.
  if (previousClient) {
    previousClient->stopListening();
  }
  // Tested only after the swap, so the former user's client has been stopped even when the new one
  // could not be created.
  if (clientError) {
    return hxc::makeError("Notification client could not be created: " + clientError->message);
  }
  // The client may be null here when no notification server is set; the account cache then simply
  // observes nothing.
  cache->notificationClient(client);
  manager->notificationClient(client);
  // Comes last and outside the lock, so observers that query the manager find the caches and
  // clients already in place.
  signinStateObservable->notify();
  return nullptr;
}

// Two nulls are a valid outcome and mean that notifications are not configured. The caller has to
// look at the error, not at the missing client, to detect a failure.
std::pair<std::shared_ptr<NotificationClient>, std::shared_ptr<hxc::BaseError<>>> AccountManager::_startNotificationClient(
    int64_t userId) const {
  // Without a notification server (none given, none set by the deployment) the projects are
  // fetched at sign-in and after each change of this client only.
  if (_options.notificationHost.length() == 0 && hxc::NotificationServerHost().length() == 0) {
    return {nullptr, nullptr};
  }
  auto client = std::make_shared<NotificationClient>();
  std::shared_ptr<hxc::BaseError<>> const error =
      _options.notificationHost.length() > 0
          ? client->init(userId, {}, _options.notificationHost, _options.notificationPort)
          : client->init(userId, {});
  return {error ? nullptr : client, error};
}

// A failed check before the request is sent is returned directly and the completion is not called.
// A null result only means that the request was submitted; whether the sign-in worked is told to
// the completion later.
std::shared_ptr<hxc::BaseError<>> AccountManager::signin(hxc::String const& username, hxc::String const& email,
                                                         hxc::String const& password, Completion completion) {
  if (_apiClient->connectivityProvider()->connectionStatus() == hxc::ConnectivityProvider::kOffline) {
    return hxc::makeError("You're currently offline. Please connect to the Internet and try again.");
  }
  if (signedIn()) {
    if (auto error = _authenticator->unregisterCurrentCredentials()) {
      return error;
    }
  }
  auto request = _apiClient->createRequest(hxc::HTTPMethodGET, kAPIVerbSignin);
  if (!request) {
    return hxc::makeError("Failed to create a web client request.");
  }
  // The user name wins when both are given; the e-mail address is sent only when the user name is
  // empty.
  if (username.length() > 0) {
    request->addParameterString({APIClient::usernameKey(), username}, false);
  } else {
    request->addParameterString({APIClient::emailKey(), email}, false);
  }
  request->addParameterString({APIClient::passwordKey(), password}, false);
  // The callback holds the manager weakly, so a pending request does not keep it alive. If the
  // manager is gone when the reply arrives, the reply is dropped and the completion is not called.
  std::weak_ptr<CacheManager> weakSelf = weak_from_this();
  (void)request->registerVanethCallback([weakSelf, password, completion](std::shared_ptr<APIResponse> reply,
                                                                        std::shared_ptr<hxc::HTTPError> error) {
    if (auto self = std::static_pointer_cast<AccountManager>(weakSelf.lock())) {
      self->_handleSigninReply(reply, error, password, completion);
    }
  });
  return _apiClient->submit(request);
}

// Checks the exchange, then the service's answer, then the needed records, and only after that
// changes anything. Each exit reports through finish, which tolerates an empty completion.
void AccountManager::_handleSigninReply(std::shared_ptr<APIResponse> const& reply,
                                        std::shared_ptr<hxc::HTTPError> const& error, hxc::String const& password,
                                        Completion const& completion) {
  auto finish = [&completion](std::shared_ptr<hxc::BaseError<>> outcome) {
    if (completion) {
      completion(std::move(outcome));
    }
  };
  // This has to be the first test: with an error set the reply is null and must not be
  // dereferenced.
  if (error) {
    finish(hxc::makeError("Sign in request failed (HTTP status code " + hxc::String(static_cast<int>(error->statusCode)) +
                          ")"));
    return;
  }
  if (auto apiError = reply->error()) {
    finish(hxc::makeError(apiError->displayableString()));
    return;
  }
  auto const data = reply->data;
  if (!data) {
    finish(hxc::makeError("Nil data object after successful signin."));
    return;
  }
  auto const user = data->user().first;
  auto const plan = data->plan().first;
  // A missing subscription is accepted, as "sub" may be null in the account file. The user, the
  // plan and the session key are required, since credentials and caches are built from them.
  if (!user || !plan || data->sessionKey.length() == 0) {
    finish(hxc::makeError("No user, plan or session key in the data object."));
    return;
  }
  auto credentials = std::make_shared<Credentials>();
  if (auto initError =
          credentials->init(user->username, user->email, user->pubId, password, data->sessionId, data->sessionKey)) {
    finish(initError);
    return;
  }
  // The credentials are stored before the local state is touched, so a failure to store them ends
  // the sign-in with the caches as they were.
  if (auto storeError = _authenticator->overrideCredentials(credentials, true)) {
    finish(storeError);
    return;
  }
  finish(_updateAPIClient(credentials, user, plan, data->subscription().first));
}

// Errors found before the request is sent go both to the completion and to the caller, unlike in
// signin, so a caller that handles both would report the same failure twice.
std::shared_ptr<hxc::BaseError<>> AccountManager::signout(Completion completion) {
  auto finish = [&completion](std::shared_ptr<hxc::BaseError<>> const& outcome) {
    if (completion) {
      completion(outcome);
    }
  };
  if (!_apiClient->credentials()) {
    auto error = hxc::makeError("You're not currently logged in.");
    finish(error);
    return error;
  }
  // Changes that have not reached the service are never deleted unasked: the user sends or
  // exports them first.
  if (auto manager = projectManagerSnapshot(); manager && manager->hasUnsyncedWork()) {
    auto error = hxc::makeError(hxc::String("There are changes that have not reached the web service yet; send or "
                                            "export them before signing out."));
    finish(error);
    return error;
  }
  // Erased before the request is sent: should the process end before the reply, the next start
  // finds no credentials and clears the left-over folders. The API client keeps its own
  // credentials until _updateAPIClient(nullptr, ...) runs.
  if (auto error = _authenticator->unregisterCurrentCredentials()) {
    finish(error);
    return error;
  }
  if (_apiClient->connectivityProvider()->connectionStatus() == hxc::ConnectivityProvider::kOffline) {
    // Offline, the sign-out is local only and the service is not told. Its outcome reaches only
    // the completion, as the method then returns null in either case.
    finish(_updateAPIClient(nullptr, nullptr, nullptr, nullptr));
    return nullptr;
  }
  auto request = _apiClient->createRequest(hxc::HTTPMethodGET, kAPIVerbSignout);
  if (!request) {
    auto error = hxc::makeError("Failed to create a web client request.");
    finish(error);
    return error;
  }
  std::weak_ptr<CacheManager> weakSelf = weak_from_this();
  (void)request->registerVanethCallback([weakSelf, completion](std::shared_ptr<APIResponse> reply,
                                                              std::shared_ptr<hxc::HTTPError> error) {
    auto self = std::static_pointer_cast<AccountManager>(weakSelf.lock());
    // Without the manager there is no local state left to clear, and the completion is not called.
    if (!self) {
      return;
    }
    // A failed request or a refusal by the service is only logged; the local sign-out below takes
    // place regardless. The reply is read only when there is no error, because it is null
    // otherwise.
    if (error) {
      logLine("Error when submitting sign out request (will sign out locally) (2): " + error->message);
    } else if (auto apiError = reply->error()) {
      logLine("Error when submitting sign out request (will sign out locally) (3): " + apiError->displayableString());
    }
    // This can still fail, for example when unsynced changes appeared while the request was under
    // way, so the completion has to check the outcome.
    auto outcome = self->_updateAPIClient(nullptr, nullptr, nullptr, nullptr);
    if (completion) {
      completion(outcome);
    }
  });
  if (auto error = _apiClient->submit(request)) {
    logLine("Error when submitting sign out request (will sign out locally) (1): " + error->message);
    // The completion receives the outcome of the local sign-out, while the caller gets the error
    // of the submission. A returned error here therefore does not mean that the user is still
    // signed in.
    finish(_updateAPIClient(nullptr, nullptr, nullptr, nullptr));
    return error;
  }
  return nullptr;
}

} // namespace zdw
