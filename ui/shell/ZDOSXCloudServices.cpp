// zdosx::installCloudServices: the application's cloud parts joined at start-up.
#include "ui/shell/ZDOSXCloudServices.h"

#include "collab/SecureTransportConnector.h"
#include "common/core/Deferred.h"
#include "common/core/Streams.h"
#include "common/system/ServiceEndpoints.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/vanethfs/VanethDocumentCloudAccount.h"
#include "core/vanethfs/VanethFileSystemServices.h"
#include "ui/organiser/ZDOSXCloudProjectOpenerStandard.h"
#include "ui/resources/ArtworkFileSystemIcons.h"
#include "ui/resources/ArtworkManager.h"
#include "ui/shared/ZDOSXOrganiserContext.h"
#include "ui/sidebar/ZDVanethPaneHostApplication.h"
#include "web/AccountManager.h"

namespace zdosx {

void installCloudServices() {
  auto const& endpoints = hxc::processServiceEndpoints();
  if (endpoints.sourceFile.length() > 0) {
    hxc::cerr << "Service endpoints read from " << endpoints.sourceFile << std::endl;
  }
  for (auto const& problem : endpoints.problems) {
    hxc::cerr << "Service endpoints: " << problem << std::endl;
  }
  // The one server certificate the collaboration connection trusts (none: no server is trusted).
  zdc::SecureTransportConnectorProvider::setPinnedCertificate(endpoints.certificatePEM);

  auto services = zd::makeVanethFileSystemServices(zdw::AccountManager::defaultManager());
  if (services.factory) {
    services.factory->icon = [] { return zd::ArtworkManager::globalManager()->vanethIcon(); };
  }
  zd::FileSystemManager::Services manager;
  std::shared_ptr<zd::FileSystemAccount> account = services.account;
  manager.account = [account] { return account; };
  manager.cloudFileSystems = services.factory;
  manager.icons = std::make_shared<zd::ArtworkFileSystemIcons>();
  zd::FileSystemManager::setGlobalServices(std::move(manager));

  auto const cloud = services.account ? services.account->account() : nullptr;
  // The live-document store follows every sign-in at once (not only once a document asks for it):
  // it is what the project cache tells of files renamed or deleted on the server, and what pulls
  // the files' histories for offline use.
  static std::shared_ptr<hxc::Deferred> signinToken;
  signinToken.reset();
  if (cloud && services.account->accountChangeObservable()) {
    std::weak_ptr<zd::VanethAccount> const weak = cloud;
    signinToken = services.account->accountChangeObservable()->addObserverBlock([weak] {
      // Signed in, the account's manager is made; signed out, the last one stops its uploads.
      if (auto const account = weak.lock()) (void)account->syncContentManager();
    });
    if (cloud->signedIn()) (void)cloud->syncContentManager();
  }
  zd::VanethDocumentCloudAccount::setProcessAccount(cloud ? std::make_shared<zd::VanethDocumentCloudAccount>(cloud)
                                                          : nullptr);
  ZDVanethApplicationPaneHost::setShared(std::make_shared<ZDVanethApplicationPaneHost>(cloud));
}

void connectOrganiserToCloud(ZDOSXOrganiserContext& context) {
  context.cloudProjectOpener = ZDOSXStandardCloudProjectOpener::provider(context.documentOpener);
}

} // namespace zdosx
