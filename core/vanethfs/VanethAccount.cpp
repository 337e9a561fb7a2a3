#include "core/vanethfs/VanethAccount.h"

#include "collab/SyncContentManager.h"
#include "common/core/Streams.h"
#include "common/system/ConnectivityProvider.h"
#include "web/AccountManager.h"
#include "web/ProjectCache.h"
#include "web/ProjectManager.h"
#include "web/Records.h"

namespace zd {

std::shared_ptr<zdw::AssetManager> VanethAccount::assetManager() const {
  auto const manager = projectManager();
  return manager ? manager->assetManager() : nullptr;
}

std::pair<std::shared_ptr<zdw::SyncContentManager>, std::shared_ptr<hxc::BaseError<>>>
makeWiredSyncContentManager(std::shared_ptr<zdw::ProjectManager> const& projectManager,
                            std::shared_ptr<hxc::ConnectivityProvider> const& connectivity) {
  if (!projectManager || !projectManager->projectCache()) {
    return {nullptr, hxc::makeError("Project manager is nil.")};
  }
  auto const cache = projectManager->projectCache();
  hxc::String const root = cache->projectFilesDirectory().stringByDeletingLastPathComponent().stringByAppendingPathComponent(
      hxc::String("sync"));
  auto manager = std::make_shared<zdw::SyncContentManager>();
  if (auto error = manager->init(root, static_cast<uint32_t>(projectManager->clientId()),
                                 connectivity ? connectivity : hxc::ConnectivityProvider::globalConnectivity())) {
    return {nullptr, hxc::makeError("Failed to create the vaneth storage manager", error)};
  }
  cache->setSyncContentHandler(manager);
  manager->registerForFileListChanges(cache->fileListObservable);
  return {manager, nullptr};
}

std::shared_ptr<hxc::BaseError<>>
AccountManagerVanethAccount::init(std::shared_ptr<zdw::AccountManager> accountManager,
                                  std::shared_ptr<hxc::ConnectivityProvider> connectivity) {
  if (!accountManager) {
    return hxc::makeError("Account manager is nil.");
  }
  _accountManager = std::move(accountManager);
  _connectivity = std::move(connectivity);
  return nullptr;
}

bool AccountManagerVanethAccount::signedIn() const { return _accountManager && _accountManager->signedIn(); }

hxc::String AccountManagerVanethAccount::userPubId() const {
  if (!signedIn()) {
    return hxc::String();
  }
  auto const user = _accountManager->user();
  return user ? user->pubId : hxc::String();
}

std::shared_ptr<zdw::ProjectManager> AccountManagerVanethAccount::projectManager() const {
  return _accountManager ? _accountManager->projectManagerSnapshot() : nullptr;
}

std::shared_ptr<zdw::SyncContentManager> AccountManagerVanethAccount::syncContentManager() const {
  auto const manager = projectManager();
  std::shared_ptr<zdw::SyncContentManager> retired;
  std::shared_ptr<zdw::SyncContentManager> result;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!manager) {
      // Signed out: what the account still had to send is the account's no more (it was kept
      // in a folder or the sign-out was refused), so its uploads stop here.
      retired = std::move(_syncContentManager);
      _syncContentManager = nullptr;
      _wiredProjectManager.reset();
    }
  }
  if (!manager) {
    if (retired) {
      retired->retire();
    }
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_syncContentManager && _wiredProjectManager.lock() == manager) {
      return _syncContentManager;
    }
    retired = std::move(_syncContentManager);
    auto [made, error] = makeWiredSyncContentManager(manager, _connectivity);
    if (error) {
      hxc::cerr << "AccountManagerVanethAccount::syncContentManager: " << error->message << std::endl;
    }
    _syncContentManager = made;
    _wiredProjectManager = manager;
    result = made;
  }
  if (retired) {
    // A new project manager is a new sign-in, often to the same account, whose documents (and
    // commits not yet sent) live on in the same folder: the old manager stops its uploads and
    // deletes nothing. A sign-out deletes the account's folder itself, and only once nothing
    // waits to be sent.
    retired->retire();
  }
  return result;
}

} // namespace zd
