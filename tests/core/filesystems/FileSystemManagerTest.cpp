// The file-system manager over a private home folder, with a stand-in account and cloud-project
// file systems: the registry through sign-in, a second sign-in, a change of user and sign-out;
// lookups by identifier and by local path; the special folders; icons; creation failures.
#include "core/filesystems/FileSystemManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/filesystems/FakeVirtualisedFileSystemController.h"
#include "tests/core/filesystems/FileSystemManagerFakes.h"
#include "tests/core/filesystems/TestVirtualisedFileSystem.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::FakeAccount;
using test::FakeCloudFactory;
using test::FakeIcons;
using test::FakeSharedLocations;
using test::MountedMemoryFileSystem;

std::string managerMessage(FileSystem::Error const& error) {
  return error ? error->message.getStdString() : "(none)";
}

class FileSystemManagerTest : public ::testing::Test {
protected:
  FileSystemManager::Services services() {
    FileSystemManager::Services result;
    result.account = [account = _account] { return account; };
    result.cloudFileSystems = _factory;
    result.icons = _icons;
    result.sharedLocations = _shared;
    result.sandboxEnabled = [] { return false; };
    return result;
  }

  std::shared_ptr<FileSystemManager> makeManager() {
    auto manager = std::make_shared<FileSystemManager>();
    EXPECT_EQ(manager->init(services()), nullptr);
    return manager;
  }

  std::string support() const { return _home.path(".local/share/ZendriTest"); }
  std::string mirror(std::string const& user) const { return _home.path("mirrors/" + user); }

  hxc::test::TestHomeFolder _home;
  std::shared_ptr<FakeAccount> _account = std::make_shared<FakeAccount>();
  std::shared_ptr<FakeCloudFactory> _factory =
      std::make_shared<FakeCloudFactory>(_home.path("mirrors"));
  std::shared_ptr<FakeIcons> _icons = std::make_shared<FakeIcons>();
  std::shared_ptr<FakeSharedLocations> _shared = std::make_shared<FakeSharedLocations>();
};

TEST_F(FileSystemManagerTest, RegistryFollowsSignInSecondSignInChangeOfUserAndSignOut) {
  auto manager = makeManager();
  auto local = manager->localFileSystem();
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("local"), local);
  EXPECT_EQ(local->mountLocation().getStdString(), "/");
  EXPECT_EQ(manager->vanethFileSystem(), nullptr);
  EXPECT_EQ(_factory->makes.load(), 0);

  // Sign-in: the user's file system is made and registered under its identifier.
  _account->change(true, "user_1");
  auto first = manager->vanethFileSystem();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->identifier().getStdString(), "user_1");
  EXPECT_EQ(manager->fileSystemByIdentifier("user_1"), first);
  auto item = makeFileSystemItem("paper/main.tex", "user_1");
  EXPECT_TRUE(manager->isItemVanethItem(item));
  EXPECT_FALSE(manager->isItemVanethItem(makeFileSystemItem("main.tex", "local")));
  EXPECT_FALSE(manager->isItemVanethItem(nullptr));

  // A second notification for the same user keeps the file system, its sessions and mirror.
  _account->change(true, "user_1");
  EXPECT_EQ(manager->vanethFileSystem(), first);
  EXPECT_EQ(_factory->makes.load(), 1);

  // Another user signed in: the first user's file system leaves the registry and is released.
  _account->change(true, "user_2");
  auto second = manager->vanethFileSystem();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(manager->fileSystemByIdentifier("user_1"), nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("user_2"), second);
  EXPECT_FALSE(manager->isItemVanethItem(item));
  std::weak_ptr<FileSystem> weakFirst = first;
  first.reset();
  EXPECT_TRUE(weakFirst.expired());
  EXPECT_TRUE(_factory->cleaned().empty());

  // Sign-out: unregistered, cleaned up once, and gone.
  _account->change(false, "");
  EXPECT_EQ(manager->vanethFileSystem(), nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("user_2"), nullptr);
  EXPECT_EQ(_factory->cleaned(), std::vector<std::string>{"user_2"});
  std::weak_ptr<FileSystem> weakSecond = second;
  second.reset();
  EXPECT_TRUE(weakSecond.expired());
  auto itemOfSecond = makeFileSystemItem("a.tex", "user_2");
  EXPECT_FALSE(manager->isItemVanethItem(itemOfSecond));
  EXPECT_EQ(manager->iconForItem(itemOfSecond), _icons->unknown);

  // Signed out again with nothing held: nothing happens.
  _account->change(false, "");
  EXPECT_EQ(_factory->cleaned().size(), 1u);
  EXPECT_EQ(manager->fileSystemByIdentifier("local"), local);
  for (auto const& made : _factory->made()) {
    EXPECT_TRUE(made.expired());
  }
}

// Makes virtualised file systems mirrored in the data folder and leaves their clean-up to the
// factory's default.
class VirtualisedCloudFactory : public CloudFileSystemFactory {
public:
  explicit VirtualisedCloudFactory(std::string mountRoot) : _mountRoot(std::move(mountRoot)) {}
  hxc::String
  fileSystemIdentifierForAccount(std::shared_ptr<FileSystemAccount> const& account) override {
    return hxc::String(FakeCloudFactory::userOf(account));
  }
  std::pair<std::shared_ptr<FileSystem>, FileSystem::Error>
  makeFileSystem(std::shared_ptr<FileSystemAccount> const& account) override {
    std::string const user = FakeCloudFactory::userOf(account);
    controller = std::make_shared<test::FakeVirtualisedFileSystemController>(
        test::FakeVirtualisedFileSystemController::Mode::synchronous);
    auto fileSystem = std::make_shared<test::TestVirtualisedFileSystem>();
    if (auto error = fileSystem->init(hxc::String(user), "Vaneth",
                                      hxc::String(_mountRoot + "/" + user), controller)) {
      return {nullptr, error};
    }
    return {fileSystem, nullptr};
  }

  std::shared_ptr<test::FakeVirtualisedFileSystemController> controller;

private:
  std::string const _mountRoot;
};

TEST_F(FileSystemManagerTest, SignOutCleansUpAVirtualisedFileSystemAndDeletesItsMirror) {
  std::string const mirrors = support() + "/.Vaneth";
  auto factory = std::make_shared<VirtualisedCloudFactory>(mirrors);
  FileSystemManager::Services withVirtualised = services();
  withVirtualised.cloudFileSystems = factory;
  auto manager = std::make_shared<FileSystemManager>();
  ASSERT_EQ(manager->init(withVirtualised), nullptr);

  _account->change(true, "user_3");
  std::weak_ptr<FileSystem> weak = manager->vanethFileSystem();
  ASSERT_FALSE(weak.expired());
  std::atomic<int> cleanups{0};
  factory->controller->setHook([&](std::string const& call, std::string const&) {
    if (call == "cleanup") {
      ++cleanups;
    }
  });
  test::writeFile(mirrors + "/user_3/paper/main.tex", "local copy");
  EXPECT_EQ(manager->fileSystemByLocalPath(hxc::String(mirrors + "/user_3/paper/main.tex")).first,
            weak.lock());

  _account->change(false, "");
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(manager->fileSystemByIdentifier("user_3"), nullptr);
  EXPECT_FALSE(fs::exists(mirrors + "/user_3"));
  EXPECT_EQ(cleanups.load(), 1);
  factory->controller->finish();
}

TEST_F(FileSystemManagerTest, AnAccountSignedInAtStartGetsItsFileSystemAtOnce) {
  _account->change(true, "user_7");
  auto manager = makeManager();
  ASSERT_NE(manager->vanethFileSystem(), nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("user_7"), manager->vanethFileSystem());
}

TEST_F(FileSystemManagerTest, FailedSetUpAndFailedCleanUpAreReportedAndLeaveNoStaleEntry) {
  auto manager = makeManager();
  _account->change(true, "user_1");
  ASSERT_NE(manager->vanethFileSystem(), nullptr);

  hxc::test::CerrCapture capture;
  _factory->failing = true;
  _account->change(true, "user_2");
  EXPECT_EQ(manager->vanethFileSystem(), nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("user_1"), nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("user_2"), nullptr);
  EXPECT_NE(capture.text().find(
                "Failed to set up vaneth file system: User not signed into Zendri Vaneth.\n"),
            std::string::npos);

  _factory->failing = false;
  _factory->cleanupError = hxc::makeError("Failed to delete local copy");
  _account->change(true, "user_2");
  ASSERT_NE(manager->vanethFileSystem(), nullptr);
  _account->change(false, "");
  EXPECT_EQ(manager->vanethFileSystem(), nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("user_2"), nullptr);
  EXPECT_NE(capture.text().find("\nFailed to delete local copy\n"), std::string::npos)
      << capture.text();
}

TEST_F(FileSystemManagerTest, WithoutAnAccountNothingIsObservedOrAsked) {
  hxc::test::CerrCapture capture;
  FileSystemManager::Services none = services();
  none.account = [] { return std::shared_ptr<FileSystemAccount>(); };
  auto manager = std::make_shared<FileSystemManager>();
  ASSERT_EQ(manager->init(none), nullptr);
  // No cloud service is set in the tests: no account is the expected state, not worth a line on
  // a user's terminal (regression: zendri-open printed it at every run).
  EXPECT_EQ(capture.text().find("Vaneth account manager found to be nil"), std::string::npos) << capture.text();
  _account->change(true, "user_1");
  EXPECT_EQ(manager->vanethFileSystem(), nullptr);
  EXPECT_EQ(_factory->makes.load(), 0);
  EXPECT_NE(manager->localFileSystem(), nullptr);
}

TEST_F(FileSystemManagerTest, ANotificationAfterTheManagerIsGoneDoesNothing) {
  auto manager = makeManager();
  std::weak_ptr<FileSystemManager> weak = manager;
  manager.reset();
  EXPECT_TRUE(weak.expired());
  _account->change(true, "user_1");
  EXPECT_EQ(_factory->makes.load(), 0);
}

TEST_F(FileSystemManagerTest, TheCloudFileSystemsMayComeBackToTheManager) {
  // Made, asked and cleaned up with no lock of the manager held: each call may look things up.
  std::weak_ptr<FileSystemManager> weak;
  int reentries = 0;
  _factory->reenter = [&] {
    if (auto manager = weak.lock()) {
      (void)manager->fileSystemByIdentifier("local");
      (void)manager->fileSystemByLocalPath("/x");
      (void)manager->vanethFileSystem();
      (void)manager->customTexIncludeDirectory();
      ++reentries;
    }
  };
  auto manager = makeManager();
  weak = manager;
  _account->change(true, "user_1");
  _account->change(true, "user_1");
  _account->change(false, "");
  EXPECT_EQ(reentries, 3); // made, asked once, cleaned up
  EXPECT_EQ(manager->vanethFileSystem(), nullptr);
}

TEST_F(FileSystemManagerTest, TheProcessWideManagerIsMadeOnce) {
  auto manager = FileSystemManager::globalManager();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(FileSystemManager::globalManager(), manager);
  EXPECT_NE(manager->fileSystemByIdentifier("local"), nullptr);
  EXPECT_NE(manager->nonICloudFileSystem(), nullptr);
  // No icon service was given to it.
  EXPECT_EQ(iconForFileSystemItem(nullptr), nullptr);
}

TEST_F(FileSystemManagerTest, KeychainIdentifierMustCarryTheMakersPrefix) {
  EXPECT_EQ(FileSystemManager::keychainIdentifierPrefix().getStdString(), "com.zendri.");
  EXPECT_EQ(FileSystemManager::defaultKeychainIdentifier().getStdString(),
            "com.zendri.zendri.test.");
  FileSystemManager::Services other = services();
  other.keychainIdentifier = "org.example.editor.";
  auto manager = std::make_shared<FileSystemManager>();
  EXPECT_EQ(managerMessage(manager->init(other)),
            "Keychain identifier must start with 'com.zendri.'; given 'org.example.editor.'");
}

TEST_F(FileSystemManagerTest, LookupByLocalPathTakesTheDeepestMountByWholeComponents) {
  std::string const root = mirror("");
  auto manager = makeManager();
  _account->change(true, "user_1"); // mounted at <root>user_1
  auto cloud = manager->vanethFileSystem();
  auto deeper = std::make_shared<MountedMemoryFileSystem>();
  ASSERT_EQ(deeper->init("aaa", root + "user_1/sub"), nullptr);
  auto twinA = std::make_shared<MountedMemoryFileSystem>();
  ASSERT_EQ(twinA->init("dropbox", "/twin/"), nullptr);
  auto twinB = std::make_shared<MountedMemoryFileSystem>();
  ASSERT_EQ(twinB->init("icloud", "/twin"), nullptr);
  for (auto const& fileSystem : {deeper, twinA, twinB}) {
    ASSERT_EQ(manager->registerFileSystem(fileSystem), nullptr);
  }
  auto local = manager->localFileSystem();

  struct Case {
    std::string path;
    std::shared_ptr<FileSystem> expected;
  };
  std::vector<Case> const cases = {
      {root + "user_1/paper/main.tex", cloud},
      {root + "user_1", cloud},
      {root + "user_1/", cloud},
      {root + "user_1/./paper//a.tex", cloud},
      {root + "user_10/main.tex", local},    // not below by components
      {root + "user_1/../user_2/x", local},  // ".." leaves the mount
      {root + "user_1/sub/x.tex", deeper},   // the deeper mount, although "aaa" sorts first
      {root + "user_1/subway/x.tex", cloud}, //
      {"/twin/x", twinA},                    // equal depth: the smaller identifier
      {"/elsewhere/x.tex", local},
      {"relative/x.tex", local},
      {"", local},
  };
  for (auto const& c : cases) {
    auto [fileSystem, error] = manager->fileSystemByLocalPath(c.path);
    EXPECT_EQ(fileSystem, c.expected)
        << c.path << " gave " << (fileSystem ? fileSystem->identifier().getStdString() : "null");
    EXPECT_EQ(error, nullptr);
  }

  EXPECT_EQ(managerMessage(manager->registerFileSystem(nullptr)), "No file system given.");
  auto impostor = std::make_shared<MountedMemoryFileSystem>();
  ASSERT_EQ(impostor->init("user_1", "/impostor"), nullptr);
  EXPECT_EQ(managerMessage(manager->registerFileSystem(impostor)),
            "The identifier 'user_1' is the manager's own.");
  EXPECT_EQ(manager->fileSystemByIdentifier("user_1"), cloud);
  EXPECT_EQ(manager->fileSystemByIdentifier("never"), nullptr);
}

TEST_F(FileSystemManagerTest, SpecialFoldersAreMadeOnceAndKept) {
  auto manager = makeManager();
  EXPECT_EQ(FileSystemManager::imagesFolderName().getStdString(), "images");
  EXPECT_EQ(FileSystemManager::subfilesFolderName().getStdString(), "subfiles");

  auto [texItem, texPath, texError] = manager->customTexIncludeDirectory();
  EXPECT_EQ(texError, nullptr) << managerMessage(texError);
  EXPECT_EQ(texPath.getStdString(), support() + "/Zendri-Custom-Packages");
  ASSERT_NE(texItem, nullptr);
  EXPECT_EQ(texItem->fileSystemIdentifier.getStdString(), "local");
  EXPECT_EQ("/" + texItem->path.getStdString(), texPath.getStdString());
  EXPECT_TRUE(fs::is_directory(texPath.getStdString()));

  auto [bibItem, bibPath, bibError] = manager->customBibtexIncludeDirectory();
  EXPECT_EQ(bibError, nullptr) << managerMessage(bibError);
  EXPECT_EQ(bibPath.getStdString(), support() + "/Zendri-Custom-Packages/Bibtex");
  ASSERT_NE(bibItem, nullptr);
  EXPECT_TRUE(fs::is_directory(bibPath.getStdString()));

  auto [archiveItem, archivePath, archiveError] = manager->recentDocumentsArchiveDirectory();
  EXPECT_EQ(archiveError, nullptr);
  EXPECT_EQ(archivePath.getStdString(), support() + "/Editor-Archive");
  EXPECT_TRUE(fs::is_directory(archivePath.getStdString()));

  // Kept: the disk is not looked at again.
  fs::remove_all(texPath.getStdString());
  auto [againItem, againPath, againError] = manager->customTexIncludeDirectory();
  EXPECT_EQ(againItem, texItem);
  EXPECT_EQ(againError, nullptr);
  EXPECT_FALSE(fs::exists(texPath.getStdString()));
}

TEST_F(FileSystemManagerTest, AFileInTheWayIsAnErrorAndTheNextCallTriesAgain) {
  auto manager = makeManager();
  std::string const blocked = support() + "/Editor-Archive";
  test::writeFile(blocked, "not a folder");
  auto [item, path, error] = manager->recentDocumentsArchiveDirectory();
  EXPECT_EQ(managerMessage(error),
            "Could not create folder (Code 3): A file is in the way of the folder '" + blocked +
                "'");
  EXPECT_EQ(test::readFile(blocked), "not a folder");

  fs::remove(blocked);
  auto [retryItem, retryPath, retryError] = manager->recentDocumentsArchiveDirectory();
  EXPECT_EQ(retryError, nullptr) << managerMessage(retryError);
  EXPECT_TRUE(fs::is_directory(blocked));
}

TEST_F(FileSystemManagerTest, WithoutALocalFileSystemTheFoldersReportIt) {
  test::writeFile(support() + "/Projects",
                  ""); // the local file system cannot make its projects folder
  hxc::test::CerrCapture capture;
  auto manager = makeManager();
  EXPECT_EQ(manager->localFileSystem(), nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("local"), nullptr);
  EXPECT_NE(capture.text().find("Failed to set up local file system: "), std::string::npos);
  EXPECT_EQ(manager->fileSystemByLocalPath("/x").first, nullptr);

  EXPECT_EQ(managerMessage(std::get<2>(manager->customTexIncludeDirectory())),
            "Local file system found to be nil (customTexIncludeDirectory).");
  EXPECT_EQ(managerMessage(std::get<2>(manager->recentDocumentsArchiveDirectory())),
            "Local file system found to be nil (recentDocumentsArchiveDirectory).");
  EXPECT_EQ(managerMessage(std::get<2>(manager->customBibtexIncludeDirectory())),
            "Local file system found to be nil (customTexIncludeDirectory).");
  EXPECT_NE(
      capture.text().find(
          "customBibtexIncludeDirectory(): folder not found: Local file system found to be nil "
          "(customTexIncludeDirectory).\n"),
      std::string::npos);
}

TEST_F(FileSystemManagerTest, IconsFollowTheItemOnDisk) {
  auto manager = makeManager();
  test::writeFile(_home.path("docs/a.tex"), "x");
  auto local = manager->localFileSystem();
  auto folder = local->makeItemFromPath(_home.path("docs")).first;
  auto file = local->makeItemFromPath(_home.path("docs/a.tex")).first;
  auto missing = local->makeItemFromPath(_home.path("docs/none.tex")).first;

  EXPECT_EQ(manager->iconForItem(folder), _icons->folder);
  EXPECT_EQ(manager->iconForItem(file), _icons->file);
  EXPECT_EQ(_icons->lastFilePath, _home.path("docs/a.tex"));
  EXPECT_EQ(manager->iconForItem(missing), _icons->unknown);
  EXPECT_EQ(manager->iconForItem(nullptr), _icons->unknown);
  EXPECT_EQ(manager->iconForItem(makeFileSystemItem("a.tex", "nowhere")), _icons->unknown);
}

} // namespace
} // namespace zd
