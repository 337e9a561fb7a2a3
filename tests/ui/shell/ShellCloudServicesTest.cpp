// The application's start-up joins its cloud parts: the file systems' item icons (which the path
// menus and the include completion show), the cloud pane's host for every project window, and,
// with no web service set by the deployment, no account, no cloud file system and no cloud
// account for documents.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "common/platform/UserDefaults.h"
#include "core/app/AppController.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/parser/SubfilePool.h"
#include "core/vanethfs/VanethDocumentCloudAccount.h"
#include "tests/ui/shell/ShellTestDelegate.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/resources/ArtworkFileSystemIcons.h"
#include "ui/shell/ZDOSXAppDelegate.h"
#include "ui/sidebar/ZDVanethPaneHostApplication.h"
#include "web/AccountManager.h"

namespace {

std::shared_ptr<zd::FileSystemItem> shellCloudLocalItem(QString const& path) {
  auto item = std::make_shared<zd::FileSystemItem>();
  (void)item->safeInit(hxc::String(path.toStdString()), zd::FileSystem::kIdentifierLocal);
  return item;
}

TEST(ShellCloudServices, StartUpInstallsItemIconsAndThePaneHostAndNoAccountWithoutAWebService) {
  QTemporaryDir folder;
  hxc::UserDefaults defaults(hxc::String((folder.path() + "/defaults.json").toStdString()));
  auto delegate = std::make_shared<ZDOSXAppDelegate>(shellTestDelegateOptions(folder, &defaults));
  delegate->init();
  // What the start-up hooked into the process goes with the test, so that later tests open
  // included files and show projects without this delegate's document controller.
  struct Release {
    ~Release() {
      ZDOSXDocumentController::setSharedDocumentController(nullptr);
      zd::SubfilePool::setDocumentOpener(nullptr);
      if (auto app = zd::AppController::thisApplication()) {
        app->registerDisplay(nullptr);
      }
    }
  } const release;

  // Path menus and include completion ask a file-system manager for an item's icon: one made
  // over the artwork's icons (as the start-up gives the process's) has one for every item.
  zd::FileSystemManager::Services services;
  services.icons = std::make_shared<zd::ArtworkFileSystemIcons>();
  auto manager = std::make_shared<zd::FileSystemManager>();
  ASSERT_EQ(manager->init(services), nullptr);
  for (QString const& path : {folder.filePath("paper.tex"), folder.path(), folder.filePath("missing.xyz")}) {
    EXPECT_NE(manager->iconForItem(shellCloudLocalItem(path)), nullptr) << path.toStdString();
  }

  // The deployment of the tests sets no web service: nothing of the account exists.
  EXPECT_EQ(zdw::AccountManager::defaultManager(), nullptr);
  auto const host = ZDVanethApplicationPaneHost::shared();
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(host->accountManager(), nullptr);
  EXPECT_EQ(host->vanethFileSystem(), nullptr);
  EXPECT_EQ(zd::VanethDocumentCloudAccount::processAccount(), nullptr);
  EXPECT_EQ(zd::FileSystemManager::globalManager()->vanethFileSystem(), nullptr);
}

} // namespace
