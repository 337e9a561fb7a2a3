// zd::VanethAccount: what the cloud-project file system needs of the signed-in web account:
// whether someone is signed in, the user's published id, and the account's project manager,
// asset manager and live-document store (sync-content manager). The file system reaches the
// project manager through it at every use and keeps no reference of its own.
//
// zd::AccountManagerVanethAccount is the account of the application: it reads the web client's
// account manager and owns the one sync-content manager of each project manager it sees, wired
// to the project cache (the cache tells it of renamed, deleted and confirmed files, and hands it
// the file list after every absorbed answer). A new project manager (another sign-in) gets a new
// sync-content manager; the old one retires (its uploads stop) and deletes nothing, so that the
// commits of a relaunch that signs in again to the same account are still there to send. A
// sign-out (no project manager) retires the last one too.
//
// Threads: any; the implementations guard their state with a mutex of their own.
#pragma once

#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "common/core/String.h"

namespace hxc {
class ConnectivityProvider;
}

namespace zdw {
class AccountManager;
class AssetManager;
class ProjectManager;
class SyncContentManager;
} // namespace zdw

namespace zd {

class VanethAccount {
public:
  virtual ~VanethAccount() = default;

  [[nodiscard]] virtual bool signedIn() const = 0;
  // The signed-in user's published id ("user_..."); empty when nobody is signed in or the user
  // record is not available.
  [[nodiscard]] virtual hxc::String userPubId() const = 0;
  // Null while nobody is signed in.
  [[nodiscard]] virtual std::shared_ptr<zdw::ProjectManager> projectManager() const = 0;
  // The project cache's asset manager unless the account has another.
  [[nodiscard]] virtual std::shared_ptr<zdw::AssetManager> assetManager() const;
  // Null while nobody is signed in.
  [[nodiscard]] virtual std::shared_ptr<zdw::SyncContentManager> syncContentManager() const = 0;
};

class AccountManagerVanethAccount final : public VanethAccount {
public:
  // Errors: "Account manager is nil.".
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>>
  init(std::shared_ptr<zdw::AccountManager> accountManager,
       std::shared_ptr<hxc::ConnectivityProvider> connectivity = nullptr);

  [[nodiscard]] std::shared_ptr<zdw::AccountManager> accountManager() const { return _accountManager; }

  bool signedIn() const override;
  hxc::String userPubId() const override;
  std::shared_ptr<zdw::ProjectManager> projectManager() const override;
  // Made (and wired to the project cache) on first use for each project manager.
  std::shared_ptr<zdw::SyncContentManager> syncContentManager() const override;

private:
  std::shared_ptr<zdw::AccountManager> _accountManager;
  std::shared_ptr<hxc::ConnectivityProvider> _connectivity;
  mutable std::mutex _mutex;
  mutable std::weak_ptr<zdw::ProjectManager> _wiredProjectManager; // guarded by _mutex
  mutable std::shared_ptr<zdw::SyncContentManager> _syncContentManager; // guarded by _mutex
};

// Makes a sync-content manager for the project manager's cache (root: the cache folder's "sync"
// folder; the project manager's client id) and wires it to the cache: the cache's handler, and
// the cache's file-list observable registered. Errors: "Project manager is nil.", the manager's.
[[nodiscard]] std::pair<std::shared_ptr<zdw::SyncContentManager>, std::shared_ptr<hxc::BaseError<>>>
makeWiredSyncContentManager(std::shared_ptr<zdw::ProjectManager> const& projectManager,
                            std::shared_ptr<hxc::ConnectivityProvider> const& connectivity);

} // namespace zd
