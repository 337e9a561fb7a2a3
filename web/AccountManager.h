// zdw::AccountManager: the one owner of the web-service account for the process. Creates the API
// client, keeps the credentials through the authenticator, lays out one data folder per user
// (named after the published id) below the web cache root, and while an account is signed in
// owns its account cache, project manager and notification client.
//
// Account states (the observable fires on every successful rebuild):
//   signed out -> restored: init with pseudo credentials whose user folder exists (the account
//                           cache is read from disk; the keychain is read in the background);
//                           a restore that cannot be made starts signed out instead, the stores
//                           kept, and the next sign-in rebuilds the account over them
//   restored -> signed in: the background keychain read delivers real credentials
//   any -> signed in: signin completes
//   any -> signed out: signout (told to the server when online), or init with a missing user
//                      folder (the stored credentials are erased)
//
// Stored: the keychain item and the pseudo-credentials file (Authenticator.h), the user folder
// with "account.json" (AccountCache.h) and "projects" (ProjectManager.h).
//
// Threads: signin and signout from any thread; their completions, and the observers of
// signinStateObservable they trigger, run on the thread that delivers API replies (an offline
// sign-out completes on the caller's thread before signout returns). The members are swapped
// under a mutex and read as snapshots. Always owned by shared pointers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Observable.h"
#include "common/core/String.h"
#include "web/CacheManager.h"

namespace hxc {
class HTTPError;
class SecretStore;
} // namespace hxc

namespace zdw {

class AccountCache;
class APIResponse;
class Authenticator;
class Credentials;
class NotificationClient;
class Plan;
class ProjectManager;
class Subscription;
class User;

class AccountManager final : public CacheManager {
public:
  using Completion = std::function<void(std::shared_ptr<hxc::BaseError<>>)>;

  // Where the manager's collaborators live; the defaults are the platform's secret store and the
  // notification server of the server table.
  struct Options {
    std::shared_ptr<hxc::SecretStore> secretStore;
    hxc::String notificationHost;
    int32_t notificationPort = 0;
  };

  // A user's folder below the cache root holds the project manager's files in this folder.
  static constexpr char const* kProjectsFolderName = "projects";

  // The process's manager, made once on the first call over the server table's web service;
  // null (for good) when that failed.
  [[nodiscard]] static std::shared_ptr<AccountManager> defaultManager();

  // Errors: the base's; "Base webapp cache directory is blank."; "Base directory for webapp
  // cache '<root>' must be inside the standard cache directory '<standard>'."; "Failed create
  // the root directory for webapp cache '<root>': " + cause; the authenticator's; a failed
  // restore.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<APIClient> apiClient,
                                                      hxc::String const& keychainServiceName,
                                                      hxc::String const& cacheRoot, Options options);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<APIClient> apiClient,
                                                      hxc::String const& keychainServiceName,
                                                      hxc::String const& cacheRoot);

  // Answers at once ("You're currently offline. Please connect to the Internet and try
  // again.", an authenticator error, a submission error) without calling the completion, or
  // null, and the completion gets the outcome later.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> signin(hxc::String const& username, hxc::String const& email,
                                                        hxc::String const& password, Completion completion);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> signout(Completion completion);

  [[nodiscard]] bool signedIn() const;
  // False when the sign-in of this process could be kept only until it quits (no keyring took
  // the credentials): the next launch starts signed out.
  [[nodiscard]] bool signInRemembered() const;
  [[nodiscard]] std::shared_ptr<User> user() const;
  [[nodiscard]] std::shared_ptr<Plan> plan() const;
  [[nodiscard]] std::shared_ptr<Subscription> subscription() const;
  [[nodiscard]] std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> userDataDirectory() const;
  [[nodiscard]] std::pair<hxc::String, std::shared_ptr<hxc::BaseError<>>> cachePath() const;
  [[nodiscard]] std::vector<hxc::String> currentLocalCacheFolders() const;
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> deleteStaleLocalCachesIfExist() const;

  // Rebuilds the account state for the credentials (null: signed out) and records.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _updateAPIClient(std::shared_ptr<Credentials> credentials,
                                                                  std::shared_ptr<User> user,
                                                                  std::shared_ptr<Plan> plan,
                                                                  std::shared_ptr<Subscription> subscription);

  void runBlockWhenMutationsSynced(std::function<void()> block) override;

  [[nodiscard]] std::shared_ptr<AccountCache> accountCache() const;
  [[nodiscard]] std::shared_ptr<NotificationClient> notificationClient() const;
  [[nodiscard]] std::shared_ptr<Authenticator> authenticator() const { return _authenticator; }
  [[nodiscard]] std::shared_ptr<ProjectManager> projectManagerSnapshot() const;

  std::shared_ptr<ProjectManager> projectManager;
  std::shared_ptr<hxc::BaseObservable<>> signinStateObservable;

private:
  void _startBackgroundCredentialRead();
  // Signed out in memory after a restore that could not be made; nothing on disk is touched.
  void _forgetRestoredAccount();
  void _handleSigninReply(std::shared_ptr<APIResponse> const& reply, std::shared_ptr<hxc::HTTPError> const& error,
                          hxc::String const& password, Completion const& completion);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _signInLocally(std::shared_ptr<Credentials> const& credentials,
                                                                std::shared_ptr<User> const& user,
                                                                std::shared_ptr<Plan> const& plan,
                                                                std::shared_ptr<Subscription> const& subscription);
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _signOutLocally();
  // A listener for the user on the configured notification server, or the error of its start.
  [[nodiscard]] std::pair<std::shared_ptr<NotificationClient>, std::shared_ptr<hxc::BaseError<>>>
  _startNotificationClient(int64_t userId) const;

  mutable std::mutex _mutex; // guards the members below and projectManager
  hxc::String _cacheRoot;
  hxc::String _userDataDirectory;
  std::shared_ptr<Credentials> _credentials;
  std::shared_ptr<Authenticator> _authenticator;
  std::shared_ptr<AccountCache> _accountCache;
  std::shared_ptr<NotificationClient> _notificationClient;
  Options _options;
};

} // namespace zdw
