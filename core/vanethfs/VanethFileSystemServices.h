// How the file-system manager makes the cloud-project file system: zd::VanethFileSystemAccount
// tells it the web account's signed-in state and changes, and zd::VanethFileSystemFactory makes
// a zd::VanethFileSystem for the signed-in user. makeVanethFileSystemServices puts both over the
// web client's account manager (AccountManagerVanethAccount), for FileSystemManager::Services.
//
// Threads: as FileSystemManagerServices.h; the account's state is read afresh at every call.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "common/core/Observable.h"
#include "core/filesystems/FileSystemManagerServices.h"
#include "core/vanethfs/VanethAccount.h"

namespace zdw {
class AccountManager;
}

namespace zd {

class VanethFileSystemAccount final : public FileSystemAccount {
public:
  // The observable fires after every change of the signed-in state (the account manager's).
  VanethFileSystemAccount(std::shared_ptr<VanethAccount> account, std::shared_ptr<hxc::BaseObservable<>> changes)
      : _account(std::move(account)), _changes(std::move(changes)) {}

  [[nodiscard]] std::shared_ptr<VanethAccount> account() const { return _account; }
  bool signedIn() const override { return _account && _account->signedIn(); }
  std::shared_ptr<hxc::BaseObservable<>> accountChangeObservable() const override { return _changes; }

private:
  std::shared_ptr<VanethAccount> _account;
  std::shared_ptr<hxc::BaseObservable<>> _changes;
};

class VanethFileSystemFactory final : public CloudFileSystemFactory {
public:
  // The icon each new file system shows (the interface's cloud-project artwork); may be empty.
  std::function<std::shared_ptr<Image>()> icon;

  // The user's published id while the account (a VanethFileSystemAccount) is signed in.
  hxc::String fileSystemIdentifierForAccount(std::shared_ptr<FileSystemAccount> const& account) override;
  // A VanethFileSystem over the account; the line "Failed to set up vaneth file system: " and
  // the error when that fails.
  std::pair<std::shared_ptr<FileSystem>, std::shared_ptr<hxc::BaseError<>>>
  makeFileSystem(std::shared_ptr<FileSystemAccount> const& account) override;
};

struct VanethFileSystemServices {
  std::shared_ptr<VanethFileSystemAccount> account;
  std::shared_ptr<VanethFileSystemFactory> factory;
};

// Both over the account manager; null members for a null account manager.
[[nodiscard]] VanethFileSystemServices
makeVanethFileSystemServices(std::shared_ptr<zdw::AccountManager> const& accountManager);

} // namespace zd
