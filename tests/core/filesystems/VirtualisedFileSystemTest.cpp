// The virtualised file system over a controller (a synchronous fake): metadata from listings,
// path conversion, listings, creation texts, removal and moves with their
// local copies (never outside the mount, never before the controller's item is gone), one
// remote-change alert per path, and the clean-up after unlinking.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/system/AppFolders.h"
#include "core/filesystems/InMemoryFileSystem.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/core/CoreTestSupport.h"
#include "tests/core/filesystems/FakeVirtualisedFileSystemController.h"
#include "tests/core/filesystems/TestVirtualisedFileSystem.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using Fake = test::FakeVirtualisedFileSystemController;
using Operation = Fake::Operation;
using Entry = VirtualisedFileSystemController::FolderEntry;

// Gives a missing error the text "(none)", so a table case can expect success through the same
// string comparison as a failure, and a failed expectation prints the message instead of
// dereferencing null.
std::string virtualisedMessage(FileSystem::Error const& error) {
  return error ? error->message.getStdString() : "(none)";
}

// Every test starts with a synchronous fake, so most results can be checked right after the call
// that caused them. `scratch` is declared first and therefore destroyed last: the mount folder on
// disk outlives the file system and controller that the fixture holds.
class VirtualisedFileSystemTest : public ::testing::Test {
protected:
  // The mount is a subfolder of the scratch folder, not the scratch folder itself, which leaves
  // room for files beside it that a path climbing out with ".." could reach.
  void SetUp() override { makeFileSystem(scratch.path("mount")); }

  // Replaces both the controller and the file system, so remote files and prepared failures from
  // before are gone. Files already on disk and alerts already gathered stay. Tests with several
  // cases call it again to begin each one with a fresh controller.
  void makeFileSystem(std::string const& mount) {
    controller = std::make_shared<Fake>(Fake::Mode::synchronous);
    fileSystem = std::make_shared<test::TestVirtualisedFileSystem>();
    // A failed ASSERT leaves this helper alone, not a test body that called it. In such a test the
    // following lines would still run, without an alert sink on the new file system.
    ASSERT_EQ(fileSystem->init("vfs", "Virtual", mount.c_str(), controller), nullptr);
    // The sink keeps a plain `this`, so the file system must not raise alerts once the fixture is
    // gone. Title and text are joined with " | ", and the alert test matches on that separator.
    fileSystem->setAlertSink([this](hxc::String const& title, hxc::String const& text) {
      alerts.push_back(title.getStdString() + " | " + text.getStdString());
    });
  }

  // Joins the path as given, without converting it: pass it without a leading slash and without
  // "..".
  std::string local(std::string const& path) { return scratch.path("mount") + "/" + path; }
  // The item keeps its path exactly as written, so a test can hand in "/p/a.tex" as well as
  // "p/a.tex" and see where the slash is dropped.
  FileSystem::Item item(char const* path) { return makeFileSystemItem(path, "vfs"); }

  test::ScratchFolder scratch;
  std::shared_ptr<Fake> controller;
  std::shared_ptr<test::TestVirtualisedFileSystem> fileSystem;
  std::vector<std::string> alerts;
};

// Sizes and kinds are looked up in the listing of the folder that holds the item, so the answers
// depend on how names are compared there and on which entry is met first.
TEST_F(VirtualisedFileSystemTest, MetadataComesFromTheParentsListing) {
  controller->addFile("p/a/b/c", "12345");
  controller->addFile("p/Main.tex", "x");
  auto root = controller->metadataAtPath("");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->size, 0);
  EXPECT_EQ(root->modificationDate, 0);
  EXPECT_EQ(root->kind, VirtualisedFileSystemController::folder);
  // Must come before any other lookup, because the call log gathers over the whole test and the
  // next query does list a folder.
  EXPECT_TRUE(controller->calls("list").empty()) << "the root is answered without a listing";

  // The path is simplified before the lookup: "p/a/b/../b/c" becomes "p/a/b/c", whose five bytes
  // "12345" give the size 5.
  auto simplified = controller->metadataAtPath("p/a/b/../b/c");
  ASSERT_TRUE(simplified);
  EXPECT_EQ(simplified->size, 5);
  EXPECT_EQ(simplified->kind, VirtualisedFileSystemController::file);
  EXPECT_FALSE(controller->metadataAtPath("p/main.tex")) << "letter case counts";
  EXPECT_FALSE(controller->metadataAtPath("p/none"));

  EXPECT_TRUE(controller->folderExistsAtPath(""));
  EXPECT_FALSE(controller->fileExistsAtPath(""));
  EXPECT_TRUE(controller->folderExistsAtPath("p/a"));
  EXPECT_FALSE(controller->fileExistsAtPath("p/a"));
  EXPECT_TRUE(controller->fileExistsAtPath("p/Main.tex"));
  // The pair reads (exists, is a directory). A missing item answers (false, false), so the second
  // value says nothing unless the first is true.
  EXPECT_EQ(fileSystem->itemExistsAndIsDirectory(fileSystem->rootItem()),
            std::make_pair(true, true));
  EXPECT_EQ(fileSystem->itemExistsAndIsDirectory(item("p/Main.tex")), std::make_pair(true, false));
  EXPECT_EQ(fileSystem->itemExistsAndIsDirectory(item("p/gone")), std::make_pair(false, false));

  // The first of two entries of one name answers.
  controller->overrideListing("q", {Entry{"d", 1, 10, VirtualisedFileSystemController::file},
                                    Entry{"d", 2, 20, VirtualisedFileSystemController::folder}});
  // Both entries are called "d", a file of size 1 and then a folder of size 2. Size 1 and kind
  // file show that the later entry does not replace the earlier one.
  auto first = controller->metadataAtPath("q/d");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 1);
  EXPECT_EQ(first->kind, VirtualisedFileSystemController::file);

  auto [metadata, error] = fileSystem->metadataForItem(item("p/a/b/c"));
  ASSERT_EQ(error, nullptr);
  EXPECT_FALSE(metadata->isDirectory);
  EXPECT_EQ(metadata->size, 5);
  EXPECT_EQ(metadata->modificationDate, 1000);
  // A missing item gives null metadata together with an error, so callers have to look at the
  // error before using the metadata.
  auto [missing, missingError] = fileSystem->metadataForItem(item("p/x"));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(virtualisedMessage(missingError), "File not found at path: p/x");
}

TEST_F(VirtualisedFileSystemTest, ConvertPathDropsOneLeadingSlash) {
  struct Case {
    char const* path;
    char const* converted;
  } const cases[] = {{"/a/b", "a/b"}, {"//a", "/a"}, {"a/b", "a/b"}, {"", ""}, {"/", ""}};
  // "//a" becomes "/a", not "a", since a single slash is taken off. Both "/" and "" come out
  // empty, which is the path of the root.
  for (auto const& c : cases) {
    EXPECT_EQ(VirtualisedFileSystem::convertPath(c.path).getStdString(), c.converted) << c.path;
  }
}

TEST_F(VirtualisedFileSystemTest, ListingsMakeItemsOfTheEntries) {
  // "p" is not added by name: it appears in the root's listing because a file was put below it.
  // "b.tex" is added before "a", yet the listing returns "a" first, so the expected order is not
  // the order of insertion.
  controller->addFile("p/b.tex", "");
  controller->addFolder("p/a");
  auto [rootItems, rootError] = fileSystem->contentsOfDirectoryImpl(fileSystem->rootItem());
  ASSERT_EQ(rootError, nullptr);
  ASSERT_EQ(rootItems.size(), 1u);
  EXPECT_EQ(rootItems[0]->path.getStdString(), "p");
  EXPECT_EQ(rootItems[0]->fileSystemIdentifier.getStdString(), "vfs");

  // The entries' paths are built on the path of the item that was asked for, so the leading slash
  // of "/p" comes back in "/p/a".
  auto [items, error] = fileSystem->contentsOfDirectory(item("/p"));
  ASSERT_EQ(error, nullptr);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->path.getStdString(), "/p/a");
  EXPECT_EQ(items[1]->path.getStdString(), "/p/b.tex");

  controller->fail(Operation::list, "p", 1);
  // A failed listing returns no items and an error that puts the file system's own text in front
  // of the controller's "cannot list". An empty result alone therefore does not tell an empty
  // folder from a failure.
  auto [none, listError] = fileSystem->contentsOfDirectoryImpl(item("p"));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(virtualisedMessage(listError), "Failed to find contents of the folder: cannot list");
}

TEST_F(VirtualisedFileSystemTest, CreationAndItsTexts) {
  controller->addFolder("p");
  EXPECT_EQ(fileSystem->createFileAtPath("p/a.tex"), nullptr);
  // The second creation of the same path is refused. The ensure calls further down differ here:
  // for them an item that already exists counts as success.
  EXPECT_EQ(virtualisedMessage(fileSystem->createFileAtPath("p/a.tex")), "File already exists!");
  EXPECT_EQ(virtualisedMessage(fileSystem->createDirectoryAtPath("q/r")), "Root path does not exist.");
  controller->fail(Operation::create, "p/z", 0);
  // A creation failure with code 0 is reported by the text "Unknown".
  EXPECT_EQ(virtualisedMessage(fileSystem->createDirectoryAtPath("p/z")), "Unknown");
  // createFileAtPath hands the path on as given; ensureFileAtPathExists converts it.
  (void)fileSystem->createFileAtPath("/p/b.tex");
  // The slash is still in the logged call, which is how the test sees that this method does no
  // conversion. The result of the call itself is ignored.
  EXPECT_EQ(controller->calls("create /p/b.tex").size(), 1u);
  EXPECT_EQ(fileSystem->ensureFileAtPathExists("/p/b.tex"), nullptr);
  EXPECT_TRUE(controller->exists("p/b.tex"));
  EXPECT_EQ(fileSystem->ensureFileAtPathExists("p/b.tex"), nullptr) << "already there";
  EXPECT_EQ(fileSystem->ensureFileAtPathExists("p"), nullptr)
      << "a folder: the controller's itemAlreadyExists decides";
  EXPECT_EQ(fileSystem->ensureFolderAtPathExists("p/new"), nullptr);
  EXPECT_TRUE(controller->exists("p/new"));
  // One missing level is created, as with "p/new" above, where "p" exists. For "x/y/z" the parent
  // "x/y" is missing too, and missing parents are not made along the way.
  EXPECT_EQ(virtualisedMessage(fileSystem->ensureFolderAtPathExists("x/y/z")),
            "Failed to ensure folder exists as the root path does not exist (error code 1).");
  EXPECT_EQ(virtualisedMessage(fileSystem->ensureFileAtPathExists("x/y.tex")),
            "Failed to ensure file exists as the root path does not exist (error code 1).");
}

TEST_F(VirtualisedFileSystemTest, LocalCopiesLieStrictlyBelowTheMount) {
  std::string const mount = scratch.path("mount");
  struct Case {
    char const* path;
    std::string local;
  } const cases[] = {
      {"p/a.tex", mount + "/p/a.tex"},
      {"/p/a.tex", mount + "/p/a.tex"},
      {"p/x/../a.tex", mount + "/p/a.tex"},
      {"", ""},
      {"..", ""},
      {"../mount2/a", ""},
      {"p/../../etc/passwd", ""},
      {"p/..", ""},
  };
  // An empty result means there is no local copy. "p/.." resolves to the mount itself, which is
  // not below it, and is refused. "../mount2/a" resolves to a sibling whose full path also begins
  // with the text of the mount, so comparing plain prefixes without a separator would let it
  // through.
  for (auto const& c : cases) {
    EXPECT_EQ(fileSystem->localCopyPathForPath(c.path).getStdString(), c.local) << c.path;
  }
  // The NUL is appended by hand because a C string literal would end at it. File functions that
  // take C strings stop there as well and would act on the shorter path "p/a".
  hxc::String withNul("p/a");
  withNul.appendCharacter(U'\0');
  EXPECT_EQ(fileSystem->localCopyPathForPath(withNul).length(), 0u);
  makeFileSystem("");
  EXPECT_EQ(fileSystem->localCopyPathForPath("p/a.tex").length(), 0u)
      << "no mount, no local copies";
}

TEST_F(VirtualisedFileSystemTest, RemovalDeletesTheLocalCopyOnlyOnceTheItemIsGone) {
  struct Case {
    char const* name;
    int32_t failure;   // -1: none
    char const* error; // found in the message
    bool localCopyKept;
  } const cases[] = {
      {"removed", -1, "(none)", false},
      {"unknown to the controller", static_cast<int32_t>(EFileSystemDeleteResult::itemNotFound),
       "(Code 17).", false},
      {"refused", static_cast<int32_t>(EFileSystemDeleteResult::deleteFailed),
       "Failed to delete! (Code 9): refused", true},
  };
  // An item the controller does not know is as gone as a removed one, so its local copy goes too,
  // although an error is reported. A refused removal leaves the item in place, and the copy with
  // its local edits has to stay.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh controller per case drops the failure prepared by the case before. The local copy is
    // written anew below, since earlier cases deleted it.
    makeFileSystem(scratch.path("mount"));
    controller->addFile("p/a.tex", "remote");
    test::writeFile(local("p/a.tex"), "local edits");
    if (c.failure >= 0) {
      controller->fail(Operation::remove, "p/a.tex", c.failure);
    }
    // The item carries a leading slash while the failure is prepared for "p/a.tex". The refusal is
    // met only because the path is converted before the controller is asked.
    FileSystem::Error const error = fileSystem->removeItem(item("/p/a.tex"));
    EXPECT_NE(virtualisedMessage(error).find(c.error), std::string::npos) << virtualisedMessage(error);
    EXPECT_EQ(fs::exists(local("p/a.tex")), c.localCopyKept);
  }
  // The root and paths that climb out of the mount never delete anything on disk.
  makeFileSystem(scratch.path("mount"));
  test::writeFile(scratch.path("outside"), "keep");
  // This file lies directly in the mount, so it would vanish if removing the root were taken as
  // removing the whole mount folder.
  test::writeFile(local("keep.tex"), "keep");
  (void)fileSystem->removeItem(item("../outside"));
  (void)fileSystem->removeItem(fileSystem->rootItem());
  EXPECT_TRUE(fs::exists(scratch.path("outside")));
  EXPECT_TRUE(fs::exists(local("keep.tex")));
}

TEST_F(VirtualisedFileSystemTest, MovesWithinGoToTheControllerAndTakeTheLocalCopyAlong) {
  controller->addFile("p/a.tex", "remote");
  controller->addFolder("q");
  controller->addFile("q/taken.tex", "");
  test::writeFile(local("p/a.tex"), "local");

  struct Case {
    char const* from;
    char const* to;
    char const* error; // found in the message
  } const cases[] = {
      {"p/a.tex", "q/taken.tex", "File already exists! (Code 2)."},
      {"p/none.tex", "q/n.tex", "(Code 17)."},
      {"p/a.tex", "nowhere/a.tex", "(Code 17)."},
  };
  for (auto const& c : cases) {
    // Starts as an error of its own, so a completion that is not called fails the check below
    // instead of passing for success.
    FileSystem::Error result = hxc::makeError("not called");
    fileSystem->moveItem(item(c.from), fileSystem, c.to,
                         [&](FileSystem::Error error) { result = error; });
    // The result can be read straight after the call: a move within one file system over the
    // synchronous fake completes before `moveItem` returns.
    EXPECT_NE(virtualisedMessage(result).find(c.error), std::string::npos)
        << c.from << " -> " << c.to << ": " << virtualisedMessage(result);
  }
  EXPECT_EQ(test::readFile(local("p/a.tex")), "local") << "a failed move leaves the local copy";

  FileSystem::Error result = hxc::makeError("not called");
  // Source and destination both have a leading slash, and the checks below find the file without
  // it, at the controller and on disk alike.
  fileSystem->moveItem(item("/p/a.tex"), fileSystem, "/q/a.tex",
                       [&](FileSystem::Error error) { result = error; });
  EXPECT_EQ(result, nullptr) << virtualisedMessage(result);
  EXPECT_EQ(controller->contents("q/a.tex"), "remote");
  EXPECT_FALSE(fs::exists(local("p/a.tex")));
  EXPECT_EQ(test::readFile(local("q/a.tex")), "local");

  // A folder moves with every local copy in it; a stale copy at the destination is replaced.
  controller->addFile("p/sub/c.tex", "c");
  test::writeFile(local("p/sub/c.tex"), "local c");
  // The controller knows no "r/sub", so this copy is left over from something that is gone.
  // Merging the moved folder into it would keep "old.tex" on disk with no remote item behind it.
  test::writeFile(local("r/sub/old.tex"), "stale");
  controller->addFolder("r");
  fileSystem->moveItem(item("p/sub"), fileSystem, "r/sub",
                       [&](FileSystem::Error error) { result = error; });
  EXPECT_EQ(result, nullptr) << virtualisedMessage(result);
  EXPECT_EQ(test::readFile(local("r/sub/c.tex")), "local c");
  EXPECT_FALSE(fs::exists(local("r/sub/old.tex")));
}

TEST_F(VirtualisedFileSystemTest, MovesFromAnotherFileSystemCopyThenRemove) {
  auto memory = std::make_shared<InMemoryFileSystem>();
  ASSERT_EQ(memory->init("memory"), nullptr);
  memory->writeData(std::make_shared<hxc::Data>("abc", 3), "doc.tex", false, nullptr);
  controller->addFolder("p");
  bool called = false;
  FileSystem::Error result;
  // Copying between two file systems finishes later, on the main loop. Success is a null error,
  // the same as the initial value, so a separate flag has to tell whether the completion ran.
  fileSystem->moveItem(makeFileSystemItem("doc.tex", "memory"), memory, "p/doc.tex",
                       [&](FileSystem::Error error) {
                         called = true;
                         result = error;
                       });
  ASSERT_TRUE(test::runMainLoopUntil([&] { return called; }));
  EXPECT_EQ(result, nullptr) << virtualisedMessage(result);
  EXPECT_EQ(controller->contents("p/doc.tex"), "abc");
  // The source is gone once the copy has arrived, which makes this a move and not a copy.
  EXPECT_EQ(memory->contentsAtPath("doc.tex"), nullptr);
}

TEST_F(VirtualisedFileSystemTest, RemoteChangesAreAnnouncedOncePerPath) {
  fileSystem->notifyRemoteChangeForPath("p/a.tex");
  fileSystem->notifyRemoteChangeForPath("p/a.tex");
  fileSystem->notifyRemoteChangeForPath("p/b.tex");
  ASSERT_EQ(alerts.size(), 2u);
  // `rfind(text, 0)` looks at position 0 alone, so a result of 0 means "starts with". The rest of
  // the message is left open.
  EXPECT_EQ(alerts[0].rfind(
                "File has been modified remotely! | The document you're working on \"p/a.tex\"", 0),
            0u)
      << alerts[0];
  EXPECT_NE(alerts[1].find("\"p/b.tex\""), std::string::npos);
}

TEST_F(VirtualisedFileSystemTest, CleanupDeletesOnlyAMountInsideTheDataFolder) {
  hxc::test::TestHomeFolder home;
  std::string const dataFolder = hxc::applicationSupportDirectory().getStdString();
  // With an empty data folder the mounts below would become paths at the root of the disk, such as
  // "/CloudFileSystemDatabases/user_1", and the loop writes to them and has them deleted.
  ASSERT_FALSE(dataFolder.empty());
  struct Case {
    char const* name;
    std::string mount;
    bool controllerFails;
    char const* error; // the start of the message
    bool mountKept;
  } const cases[] = {
      {"inside", dataFolder + "/CloudFileSystemDatabases/user_1", false, "(none)", false},
      {"controller fails", dataFolder + "/CloudFileSystemDatabases/user_2", true,
       "Failed to cleanup file system's controller: the account's cache is locked", false},
      {"outside", home.path("Documents"), false, "Refused to delete the local copies outside",
       true},
      {"the data folder itself", dataFolder, false, "Refused to delete the local copies outside",
       true},
      {"climbing out", dataFolder + "/../Documents", false,
       "Refused to delete the local copies outside", true},
  };
  // The mount must resolve to a place strictly inside the data folder. "climbing out" begins with
  // the data folder's text but ends up beside it, so the path has to be simplified before it is
  // compared. A failing controller does not stop the deletion: its error is reported and the local
  // copies still go.
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // Written before the file system is made, so there is a local copy whose fate shows whether
    // the mount was deleted.
    test::writeFile(c.mount + "/p/a.tex", "local");
    makeFileSystem(c.mount);
    if (c.controllerFails) {
      controller->fail(Operation::cleanup, "", 0);
    }
    FileSystem::Error const error = fileSystem->cleanupAfterUnlinking();
    EXPECT_EQ(virtualisedMessage(error).rfind(c.error, 0), 0u) << virtualisedMessage(error);
    EXPECT_EQ(fs::exists(c.mount + "/p/a.tex"), c.mountKept);
  }
  makeFileSystem("");
  EXPECT_EQ(fileSystem->cleanupAfterUnlinking(), nullptr) << "an empty mount deletes nothing";
}

TEST_F(VirtualisedFileSystemTest, FixedAnswersAndRefusedController) {
  EXPECT_EQ(fileSystem->icon(), nullptr);
  EXPECT_EQ(fileSystem->importDataSizeWarningLimitInBytes(), 2048);
  EXPECT_TRUE(fileSystem->isItemAccessible(item("p")));
  EXPECT_EQ(fileSystem->fileBrowseAccessType(), revealInFinder);
  // The base class offers no watcher: it returns null with an error, and a concrete file system
  // has to supply its own.
  auto [watcher, error] = fileSystem->watcherForFolderAtPath("p");
  EXPECT_EQ(watcher, nullptr);
  EXPECT_EQ(virtualisedMessage(error), "File system watchers are implemented per concrete file system.");

  auto bare = std::make_shared<test::TestVirtualisedFileSystem>();
  EXPECT_NE(bare->init("vfs", "Virtual", "/tmp/x", nullptr), nullptr);

  // Sessions hand the file system on to the application queue: it must be shared.
  test::TestVirtualisedFileSystem unshared;
  // This object lives on the stack, so no shared pointer owns it and asking it for one throws
  // `std::bad_weak_ptr`. `init` does not need one and succeeds.
  ASSERT_EQ(unshared.init("vfs", "Virtual", "/tmp/x", controller), nullptr);
  EXPECT_THROW(unshared.callWithSession([](VirtualisedFileSystem::Session) { return nullptr; },
                                        "p/a.tex", nullptr),
               std::bad_weak_ptr);
  // The exception comes before a state is made for the path, so the failed call leaves nothing
  // behind that could count as busy.
  EXPECT_FALSE(unshared.fileStateManager()->hasStateForPath("p/a.tex"));
}

} // namespace
} // namespace zd
