#include "core/vanethfs/VanethFileSystemServices.h"

#include "common/core/Streams.h"
#include "core/vanethfs/VanethFileSystem.h"
#include "web/AccountManager.h"

namespace zd {

hxc::String VanethFileSystemFactory::fileSystemIdentifierForAccount(std::shared_ptr<FileSystemAccount> const& account) {
  auto const vaneth = std::dynamic_pointer_cast<VanethFileSystemAccount>(account);
  if (!vaneth || !vaneth->account() || !vaneth->account()->signedIn()) {
    return hxc::String();
  }
  return vaneth->account()->userPubId();
}

std::pair<std::shared_ptr<FileSystem>, std::shared_ptr<hxc::BaseError<>>>
VanethFileSystemFactory::makeFileSystem(std::shared_ptr<FileSystemAccount> const& account) {
  auto const vaneth = std::dynamic_pointer_cast<VanethFileSystemAccount>(account);
  auto fileSystem = std::make_shared<VanethFileSystem>();
  auto error = fileSystem->init(vaneth ? vaneth->account() : nullptr);
  if (error) {
    hxc::cerr << "Failed to set up vaneth file system: " << error->message << std::endl;
    return {nullptr, error};
  }
  if (icon) {
    fileSystem->setIcon(icon());
  }
  return {fileSystem, nullptr};
}

VanethFileSystemServices makeVanethFileSystemServices(std::shared_ptr<zdw::AccountManager> const& accountManager) {
  VanethFileSystemServices services;
  if (!accountManager) {
    return services;
  }
  auto account = std::make_shared<AccountManagerVanethAccount>();
  if (account->init(accountManager)) {
    return services;
  }
  services.account = std::make_shared<VanethFileSystemAccount>(account, accountManager->signinStateObservable);
  services.factory = std::make_shared<VanethFileSystemFactory>();
  return services;
}

} // namespace zd
