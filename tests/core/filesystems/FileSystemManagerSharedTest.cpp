// The shared-location side of the file-system manager: the generic shared-location file system
// made afresh at every grant and removal, its lookup by local path inside and outside the
// sandbox, and turning bookmark data into an item, with a grant that gives no item removed
// again. Stand-in grants for the failure paths; the real shared-location file system over a
// bookmark cache of its own for the whole road.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedLocationServices.h"
#include "tests/common/TestSupport.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/core/filesystems/FileSystemManagerFakes.h"
#include "tests/core/filesystems/SharedLocationTestSupport.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::bookmark;
using test::FakeSharedLocations;
using test::GrantedFileSystem;

// Turns a null error into "(none)", so that an unexpected success fails the comparison with a
// readable text and not through a null dereference.
std::string sharedManagerMessage(FileSystem::Error const& error) {
  return error ? error->message.getStdString() : "(none)";
}

// Provides a folder to grant, a single file to grant and a file outside both, together with
// managers that share one fake set of grants unless a test passes its own services.
class FileSystemManagerSharedTest : public ::testing::Test {
protected:
  // The files must exist on disk, because the fake refuses a bookmark whose path does not.
  void SetUp() override {
    test::writeFile(_home.path("granted/folder/main.tex"), "x");
    test::writeFile(_home.path("granted/file.tex"), "y");
    test::writeFile(_home.path("elsewhere/other.tex"), "z");
  }

  // Builds an initialised manager with a fixed answer to the sandbox question. Two managers made
  // in one test use the same _shared, so a grant registered through one is visible to the other
  // and notifies both.
  std::shared_ptr<FileSystemManager>
  makeManager(bool sandbox, std::shared_ptr<SharedLocationServices> shared = nullptr) {
    FileSystemManager::Services services;
    services.sharedLocations = shared ? shared : _shared;
    services.sandboxEnabled = [sandbox] { return sandbox; };
    auto manager = std::make_shared<FileSystemManager>();
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_EQ(manager->init(services), nullptr);
    return manager;
  }

  std::string folder() const { return _home.path("granted/folder"); }
  std::string file() const { return _home.path("granted/file.tex"); }

  hxc::test::TestHomeFolder _home;
  // Lives as long as the fixture, and so outlasts the managers local to the tests and the file
  // systems that hold a raw pointer to it.
  std::shared_ptr<FakeSharedLocations> _shared = std::make_shared<FakeSharedLocations>();
};

// The file system exists right after init, before there is a grant. The cast shows that it came
// from the fake, and the copied setup shows what the manager asked for.
TEST_F(FileSystemManagerSharedTest, TheGenericFileSystemIsSetUpAndRegisteredUnderShared) {
  auto manager = makeManager(true);
  auto shared = std::dynamic_pointer_cast<GrantedFileSystem>(manager->nonICloudFileSystem());
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("shared"), shared);
  EXPECT_EQ(shared->setup.identifier.getStdString(), "shared");
  EXPECT_EQ(shared->setup.title.getStdString(), "Locally Shared Documents");
  EXPECT_EQ(shared->setup.description.getStdString(),
            "Zendri allows you to open documents via the Files app. You can link files as well as "
            "folders offered by "
            "other apps with Zendri and work on them. Note that iCloud files are listed under "
            "their own storage "
            "section.");
  EXPECT_EQ(shared->setup.mountLocation.getStdString(), "/");
  // The fake answers "/" for both of its prefixes, which is why the excluded prefix and the mount
  // location read the same here.
  ASSERT_EQ(shared->setup.excludedPrefixes.size(), 1u);
  EXPECT_EQ(shared->setup.excludedPrefixes[0].getStdString(), "/");
  EXPECT_EQ(shared->setup.icon, _shared->icon);
}

TEST_F(FileSystemManagerSharedTest,
       EveryGrantAndRemovalMakesANewFileSystemAndAFailureKeepsTheOldRegistered) {
  auto manager = makeManager(true);
  // Holding the old pointer keeps that object alive, so a new file system cannot get the same
  // address and the inequality below is meaningful.
  auto initial = manager->nonICloudFileSystem();
  // The fake notifies while it registers, so the manager has already replaced the file system when
  // this call returns.
  auto [item, isDirectory, error] = manager->registerSecurityScopedURLData(bookmark(folder()));
  ASSERT_EQ(error, nullptr) << sharedManagerMessage(error);
  auto afterGrant = manager->nonICloudFileSystem();
  EXPECT_NE(afterGrant, initial);
  EXPECT_EQ(manager->fileSystemByIdentifier("shared"), afterGrant);

  // Done on the fake and not through the manager, so the notification alone makes the manager
  // build a new file system.
  ASSERT_EQ(_shared->unregisterVirtualPath(folder()), nullptr);
  auto afterRemoval = manager->nonICloudFileSystem();
  EXPECT_NE(afterRemoval, afterGrant);
  EXPECT_NE(afterRemoval, nullptr);

  // Has to be in place before the failing notification, as the message is written while that runs.
  hxc::test::CerrCapture capture;
  _shared->failing = true;
  // No grant changes here; the notification by itself is enough to trigger the rebuild.
  _shared->urlRegistrationObservable()->notify(hxc::String(""));
  // After a failed rebuild the two lookups differ: the direct accessor gives null, while the
  // identifier "shared" still leads to the last file system that was made.
  EXPECT_EQ(manager->nonICloudFileSystem(), nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("shared"), afterRemoval);
  EXPECT_EQ(
      capture.text(),
      "Failed to create the generic shared App Group file system: Local shared file system may "
      "only be mounted within the designated base directory '/'.\n");
  // The lookup by path follows the direct accessor, so it finds no shared file system although one
  // is still registered by identifier.
  EXPECT_EQ(sharedManagerMessage(manager->localSharedFileSystemByLocalPath(folder()).second),
            "No SSB file systems available.");

  // The failure does not stick: the next notification tries again, and both lookups agree once
  // more.
  _shared->failing = false;
  _shared->urlRegistrationObservable()->notify(hxc::String(""));
  EXPECT_NE(manager->nonICloudFileSystem(), nullptr);
  EXPECT_EQ(manager->fileSystemByIdentifier("shared"), manager->nonICloudFileSystem());
}

TEST_F(FileSystemManagerSharedTest, ARegistrationAfterTheManagerIsGoneDoesNothing) {
  auto manager = makeManager(true);
  // Taken after init, which already makes one file system, so this is the number to compare with.
  int const makes = _shared->makes.load();
  // Drops the test's reference, and with it the manager. The fake and its observable live on.
  manager.reset();
  ASSERT_EQ(_shared->registerSecurityScopedURLData(bookmark(folder())).second, nullptr);
  // The registration above still succeeded and sent its notification; an unchanged count shows
  // that no manager reacted to it.
  EXPECT_EQ(_shared->makes.load(), makes);
}

TEST_F(FileSystemManagerSharedTest,
       PathsResolveToTheSharedFileSystemOnlyInsideTheSandboxAndUnderAGrant) {
  // Granted before the second manager is made, so both work with the same existing grant and
  // differ in the sandbox answer.
  auto inside = makeManager(true);
  ASSERT_EQ(std::get<2>(inside->registerSecurityScopedURLData(bookmark(folder()))), nullptr);
  auto outside = makeManager(false);
  auto shared = inside->nonICloudFileSystem();

  // The flag says whether the path should lead to the shared file system of that manager or to its
  // local one.
  struct Case {
    std::shared_ptr<FileSystemManager> manager;
    std::string path;
    bool shared;
  };
  std::string const other = _home.path("elsewhere/other.tex");
  // The rows cover a file below the grant, the granted folder itself, an unrelated file, a sibling
  // whose name merely starts with the same text, and a granted path asked outside the sandbox.
  for (auto const& c : {Case{inside, folder() + "/main.tex", true}, Case{inside, folder(), true},
                        Case{inside, other, false}, Case{inside, folder() + "-not/x.tex", false},
                        Case{outside, folder() + "/main.tex", false}}) {
    // This lookup falls back to the local file system, so a path without a grant is no error.
    auto [fileSystem, error] = c.manager->fileSystemByLocalPath(c.path);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(fileSystem,
              c.shared ? c.manager->nonICloudFileSystem() : c.manager->localFileSystem())
        << c.path;
    // The shared lookup has no such fallback: it returns null and an error that names the path.
    auto [sharedFileSystem, sharedError] = c.manager->localSharedFileSystemByLocalPath(c.path);
    if (c.shared) {
      EXPECT_EQ(sharedFileSystem, c.manager->nonICloudFileSystem());
      EXPECT_EQ(sharedError, nullptr);
    } else {
      EXPECT_EQ(sharedFileSystem, nullptr);
      EXPECT_EQ(sharedManagerMessage(sharedError),
                "Path '" + c.path + "' does not belong to an SSB file system.");
    }
  }
}

// A registration returns three things: the item, whether it is a folder, and the error. The same
// call serves folders and single files.
TEST_F(FileSystemManagerSharedTest, RegistrationGivesTheItemAndWhetherItIsAFolder) {
  auto manager = makeManager(true);
  for (auto const& [path, folderFlag] : {std::pair{folder(), true}, std::pair{file(), false}}) {
    auto [item, isDirectory, error] = manager->registerSecurityScopedURLData(bookmark(path));
    ASSERT_EQ(error, nullptr) << sharedManagerMessage(error);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->fileSystemIdentifier.getStdString(), "shared");
    // The mount location "/" has been taken off the item's path, so the slash is put back before
    // comparing with the disk path.
    EXPECT_EQ("/" + item->path.getStdString(), path);
    EXPECT_EQ(isDirectory, folderFlag) << path;
  }
  // Registering the file did not replace the folder; both grants stand.
  EXPECT_EQ(_shared->grants().size(), 2u);

  // A bookmark the cache refuses: its error, unchanged, and nothing registered.
  auto [item, isDirectory, error] =
      manager->registerSecurityScopedURLData(bookmark(_home.path("missing")));
  EXPECT_EQ(item, nullptr);
  EXPECT_FALSE(isDirectory);
  EXPECT_EQ(sharedManagerMessage(error), "Failed to resolve the bookmark data.");
  // Still the two grants from the loop: the refused bookmark added none and removed none.
  EXPECT_EQ(_shared->grants().size(), 2u);
}

TEST_F(FileSystemManagerSharedTest, AGrantThatGivesNoItemIsRemovedAgain) {
  // Outside the sandbox no path belongs to the shared file system.
  auto outside = makeManager(false);
  // The fake accepts the bookmark and stores the grant; the lookup that follows finds no shared
  // file system for the path. The error joins both levels, the URL first and the reason behind it.
  auto [item, isDirectory, error] = outside->registerSecurityScopedURLData(bookmark(folder()));
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(sharedManagerMessage(error), "Failed to find a valid file system for URL '" + folder() +
                                "': Path '" + folder() +
                                "' does not belong to an SSB file system.");
  // The grant was stored during the call, so an empty set shows that the manager took it back
  // before returning.
  EXPECT_TRUE(_shared->grants().empty());

  // The file system makes no item of the new location.
  auto inside = makeManager(true);
  // Path lookup still succeeds with this switch on, so the failure comes one step later, when the
  // item is made, and has a different message.
  _shared->itemsFail = true;
  auto [noItem, noFlag, itemError] = inside->registerSecurityScopedURLData(bookmark(folder()));
  EXPECT_EQ(noItem, nullptr);
  EXPECT_EQ(sharedManagerMessage(itemError), "Failed to find a init a file system item for URL '" + folder() +
                                    "': URL not registered.");
  // The removal applies to this later failure as well.
  EXPECT_TRUE(_shared->grants().empty());
}

TEST_F(FileSystemManagerSharedTest, MissingFileSystemsAreReported) {
  // Neither a grant nor a local file system holds the path.
  test::writeFile(_home.path(".local/share/ZendriTest/Projects"), "");
  // Collects what is written to std::cerr during the test; the text is not checked.
  hxc::test::CerrCapture capture;
  {
    auto manager = makeManager(false);
    // A plain file stands where the Projects folder would be, and the manager ends up without a
    // local file system, though its init reports no error. The message below depends on this, so
    // the test stops if it does not hold.
    ASSERT_EQ(manager->localFileSystem(), nullptr);
    EXPECT_EQ(sharedManagerMessage(manager->localSharedFileSystemByLocalPath("/x").second),
              "Path '/x' does not belong to any file system (2).");
  }
  {
    // The services for shared locations are left unset. init accepts that, and the gap is reported
    // later by the calls that need them.
    FileSystemManager::Services none;
    none.sandboxEnabled = [] { return false; };
    auto manager = std::make_shared<FileSystemManager>();
    ASSERT_EQ(manager->init(none), nullptr);
    EXPECT_EQ(manager->nonICloudFileSystem(), nullptr);
    EXPECT_EQ(sharedManagerMessage(manager->localSharedFileSystemByLocalPath("/x").second),
              "No SSB file systems available.");
    // Index 2 of the returned tuple is the error. The folder exists and the bookmark is well
    // formed, so the missing services are the reason for the failure.
    EXPECT_EQ(sharedManagerMessage(std::get<2>(manager->registerSecurityScopedURLData(bookmark(folder())))),
              "No shared locations are available.");
  }
}

// Runs the same road with the real services: register inside the sandbox, resolve paths, then
// register outside it and see the new grant taken back while the older one stays.
TEST_F(FileSystemManagerSharedTest, TheRealSharedFileSystemOverItsOwnCache) {
  auto cache = test::openCache(_home.path("cache/LocalSharedFileSystemCache.json"));
  auto services = std::make_shared<LocalSharedLocationServices>(cache);
  auto inside = makeManager(true, services);
  // The real services need bookmark data made from a URL, not the bare path bytes the fake takes.
  auto [data, dataError] = LocalSharedFileSystem::createBookmarkDataForURL(test::urlOf(folder()));
  ASSERT_EQ(dataError, nullptr) << sharedManagerMessage(dataError);

  auto [item, isDirectory, error] = inside->registerSecurityScopedURLData(data);
  ASSERT_EQ(error, nullptr) << sharedManagerMessage(error);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(isDirectory);
  auto shared = std::dynamic_pointer_cast<LocalSharedFileSystem>(inside->nonICloudFileSystem());
  ASSERT_NE(shared, nullptr);
  // The manager's file system works on this very cache object, so the test can read the
  // registrations from the cache directly.
  EXPECT_EQ(shared->cache(), cache);
  EXPECT_EQ(inside->fileSystemByLocalPath(folder() + "/main.tex").first, shared);
  // A path without a grant goes to the local file system, as with the fake.
  EXPECT_EQ(inside->fileSystemByLocalPath(_home.path("elsewhere/other.tex")).first,
            inside->localFileSystem());
  EXPECT_EQ(LocalSharedFileSystem::allRegisteredURLs(cache).size(), 1u);
  // The first manager is released before the second one starts to use the same services and cache.
  inside.reset();

  // Outside the sandbox the new grant gives no item, so it does not stay in the cache.
  auto outside = makeManager(false, services);
  // A different location from the first, so that its removal can be told apart from the grant
  // already in the cache.
  auto [fileData, fileDataError] =
      LocalSharedFileSystem::createBookmarkDataForURL(test::urlOf(file()));
  ASSERT_EQ(fileDataError, nullptr);
  auto [noItem, noFlag, outsideError] = outside->registerSecurityScopedURLData(fileData);
  EXPECT_EQ(noItem, nullptr);
  // Checks the start of the message and leaves out the URL and the reason that follow it.
  EXPECT_NE(sharedManagerMessage(outsideError).find("Failed to find a valid file system for URL '"),
            std::string::npos);
  auto const remaining = LocalSharedFileSystem::allRegisteredURLs(cache);
  // One entry, the folder granted earlier: taking back the failed grant leaves the other
  // registration in place. The size is asserted first because the next line reads element 0.
  ASSERT_EQ(remaining.size(), 1u);
  EXPECT_EQ(remaining[0].path.getStdString(), folder());
}

} // namespace
} // namespace zd
