// The cloud-project file system against the loopback web service: the path scheme, listings,
// creating, deleting and moving through the controller and through the file system, online and
// offline (changes show at once and reach the service once it is back), the folder watcher,
// project creation with its deadline, and the set-up's refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "core/filesystems/FileSystemManager.h"
#include "core/vanethfs/VanethFileSystemServices.h"
#include "tests/core/filesystems/FileSystemManagerFakes.h"
#include "tests/core/vanethfs/VanethTestSupport.h"
#include "web/Project.h"

namespace zd::test {
namespace {

using VanethPaths = VanethFixture;

// A path is accepted in three shapes: below the mount folder, with a leading slash, or starting
// directly with the project's id. The test pins down what each becomes as an item path and as a
// path inside the project.
TEST_F(VanethPaths, ItemsProjectsAndChildPaths) {
  hxc::String const P = projectPubId;
  hxc::String const mount = controller->mountLocation();
  EXPECT_EQ(fileSystem->identifier().getStdString(), web->account().pubId);
  EXPECT_EQ(fileSystem->title().getStdString(), "Zendri Vaneth");
  EXPECT_EQ(fileSystem->mountLocation(), mount);
  EXPECT_TRUE(hxc::folderExistsAtPath(mount));

  struct Case {
    hxc::String path;
    char const* itemPath; // nullptr: no item
  };
  Case const cases[] = {
      {mount, ""},
      {mount + "/" + P + "/a.tex", nullptr}, // filled below
      {"/" + P + "/a.tex", nullptr},
      {P + "/missing/deep.tex", nullptr},
      {hxc::String("Q/x"), nullptr},
      {mount + "2/" + P, nullptr},
  };
  // Entries match the cases by index. The mount folder is cut off but the slash after it stays, so
  // mount + "/" + P + "/a.tex" becomes "/" + P + "/a.tex", while a path without a leading slash
  // stays without one. The file need not exist, only the project. The last case begins with the
  // mount's text but names a different folder, so it must give no item.
  std::string const expected[] = {"", "/" + P.getStdString() + "/a.tex", P.getStdString() + "/a.tex",
                                  P.getStdString() + "/missing/deep.tex", "(none)", "(none)"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto [item, error] = fileSystem->makeItemFromPath(cases[i].path);
    std::string const got = item ? item->path.getStdString() : "(none)";
    EXPECT_EQ(got, expected[i]) << cases[i].path.getStdString();
    if (!item) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->message.getStdString(), "No project corrsponding to given path.");
    } else {
      EXPECT_EQ(item->fileSystemIdentifier, fileSystem->identifier());
    }
  }

  // The call needs "this->" because the new variable has the same name, which already hides the
  // method in its own initialiser.
  auto const project = this->project();
  struct ChildCase {
    hxc::String path;
    char const* child;
  };
  // The project's id is removed only when it is the first component: P + "/a/b" gives "a/b". A
  // path that starts otherwise keeps all its components and loses just the leading slash, so
  // "/other/x" gives "other/x".
  ChildCase const children[] = {{P, ""}, {P + "/a/b", "a/b"}, {hxc::String("/other/x"), "other/x"},
                                {hxc::String("other"), "other"}};
  for (auto const& c : children) {
    EXPECT_EQ(VanethFileSystemSyncController::projectChildPathFromFileSystemPath(project, c.path).getStdString(),
              c.child);
  }
  // Without a project the result is an empty path, even for a path that is otherwise valid.
  EXPECT_EQ(VanethFileSystemSyncController::projectChildPathFromFileSystemPath(nullptr, P).getStdString(), "");

  auto [split, child, splitError] = controller->spliPathIntoProjectAndChildPath(P + "/sub/x.tex");
  ASSERT_TRUE(split);
  EXPECT_EQ(child.getStdString(), "sub/x.tex");
  // A project is shown by its title, since its path holds only the id. A file is shown by its last
  // path component, and the root has no title.
  EXPECT_EQ(fileSystem->displayTitleForItem(makeFileSystemItem(P, fileSystem->identifier())).getStdString(), "Thesis");
  EXPECT_EQ(fileSystem->displayTitleForItem(makeFileSystemItem(P + "/main.tex", fileSystem->identifier())).getStdString(),
            "main.tex");
  EXPECT_EQ(fileSystem->displayTitleForItem(fileSystem->rootItem()).getStdString(), "");
  EXPECT_EQ(fileSystem->fileBrowseAccessType(), notBrowsable);

  auto [rootFile, rootError] = fileSystem->rootFileItemForPathInProject(P + "/main.tex");
  ASSERT_TRUE(rootFile) << (rootError ? rootError->message.getStdString() : "");
  // The item's path includes the project's id, so it can be passed straight back to the file
  // system.
  EXPECT_EQ(rootFile->path.getStdString(), P.getStdString() + "/main.tex");
  auto [noRoot, noRootError] = fileSystem->rootFileItemForPathInProject(hxc::String("nothing/here"));
  EXPECT_FALSE(noRoot);
  EXPECT_TRUE(noRootError);

  // Signed out, the identifier is the placeholder.
  account->signedInFlag = false;
  // The identifier is worked out at the time of the call: the same controller gives another answer
  // once the account's flag is turned.
  EXPECT_EQ(controller->fileSystemId().getStdString(), "user_deadbeef");
  account->signedInFlag = true;
}

// Listings are checked twice, first as the controller gives them and then through the file system,
// which builds its items from them.
TEST_F(VanethPaths, ListingsOfTheRootProjectsFoldersAndFiles) {
  hxc::String const P = projectPubId;
  ASSERT_EQ(controller->createFolder(P + "/sub"), nullptr);
  ASSERT_EQ(controller->createFile(P + "/sub/ch1.tex"), nullptr);
  ASSERT_EQ(controller->createFolder(P + "/figures"), nullptr);
  ASSERT_EQ(controller->createFile(P + "/refs.bib"), nullptr);

  // An empty path means the root, whose entries are the projects, named by id and not by title. It
  // differs from "/", which is an error in the table below.
  auto [rootError, projects] = controller->listFolder(hxc::String());
  ASSERT_EQ(rootError, nullptr);
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0].name, P);
  // A project has no size or date of its own, and the constant says so where a zero could be taken
  // for a real value.
  EXPECT_EQ(projects[0].size, VirtualisedFileSystemController::kAbsentNumber);
  EXPECT_EQ(projects[0].modificationDate, VirtualisedFileSystemController::kAbsentNumber);

  struct Case {
    hxc::String path;
    std::string listing;
  };
  // Folders come first, marked with a slash, then files, both in the order they were made: "sub"
  // precedes "figures" although the alphabet would swap them. A path to a file lists as empty
  // without an error, while a missing path gives code 1.
  Case const cases[] = {
      {P, "sub/ figures/ main.tex refs.bib"},
      {"/" + P, "sub/ figures/ main.tex refs.bib"},
      {P + "/sub", "ch1.tex"},
      {"/" + P + "/sub", "ch1.tex"},
      {P + "/main.tex", ""},
      {hxc::String("/"), "error 1: A Vaneth project could not be determined from the given path."},
      {hxc::String("Q/x"), "error 1: "},
      {P + "/nothing", "error 1: No child with path 'nothing' under project " + P.getStdString()},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(listing(c.path), c.listing) << c.path.getStdString();
  }

  // Through the file system: sorted items, existence and metadata.
  auto [items, itemsError] = fileSystem->contentsOfDirectory(makeFileSystemItem(P, fileSystem->identifier()));
  ASSERT_EQ(itemsError, nullptr);
  EXPECT_EQ(items.size(), 4u);
  EXPECT_TRUE(fileSystem->itemExistsAtPath(P + "/sub/ch1.tex"));
  // The pair holds existence first and then whether the item is a folder.
  EXPECT_EQ(fileSystem->itemExistsAtPathAndIsDirectory(P + "/figures"), std::make_pair(true, true));
  EXPECT_FALSE(fileSystem->itemExistsAtPath(P + "/sub/ch2.tex"));
}

// Each change through the controller, with the error code and message it gives.
TEST_F(VanethPaths, CreateDeleteAndMoveGiveTheirCodes) {
  hxc::String const P = projectPubId;
  std::string const p = P.getStdString();
  ASSERT_EQ(controller->createFolder(P + "/a"), nullptr);
  ASSERT_EQ(controller->createFile(P + "/a/one.tex"), nullptr);
  ASSERT_EQ(controller->createFile(P + "/a/two.tex"), nullptr);

  // Kinds of the new files.
  ASSERT_EQ(controller->createFile("/" + P + "/notes"), nullptr);
  ASSERT_EQ(controller->createFile(P + "/figure.PNG"), nullptr);
  ASSERT_EQ(controller->createFile(P + "/main.pdf"), nullptr);
  // "this->" is needed here because the variable being declared hides the method of the same name.
  auto const project = this->project();
  // The helper returns -1 for a missing file, so a failed creation shows up as a wrong kind and
  // not as a null dereference.
  auto const kind = [&](char const* path) {
    auto [file, error] = project->fileAtPath(hxc::String(path));
    return file ? static_cast<int>(file->type) : -1;
  };
  // The kind follows from the name: "notes" without an extension becomes a sync file, and
  // "figure.PNG" is an asset in spite of its capitals. "main.pdf", which shares its base name with
  // the root file main.tex, is typeset output.
  EXPECT_EQ(kind("notes"), zdw::File::kTypeSync);
  EXPECT_EQ(kind("figure.PNG"), zdw::File::kTypeAsset);
  EXPECT_EQ(kind("main.pdf"), zdw::File::kTypeTypesetOutput);
  // A new asset is recorded with the hash of zero bytes, not with an empty hash.
  EXPECT_EQ(project->fileAtPath(hxc::String("figure.PNG")).first->asset.getStdString(),
            zdw::test::sha512Hex(""));

  struct CreateCase {
    bool folder;
    hxc::String path;
    int code;
    std::string message;
  };
  // Code 2 means the path is taken, and code 1 that the project or the parent folder was not
  // found. The project's own path counts as taken for files and folders alike. A missing parent
  // gives a message for a folder but none for a file, and a file used as a parent also gives an
  // empty message.
  CreateCase const creates[] = {
      {false, P + "/a/one.tex", 2, "An item with path '" + p + "/a/one.tex' already exists in the project."},
      {false, P, 2, "An item with path '" + p + "' already exists in the project."},
      {true, P, 2, "An item with path '" + p + "' already exists in the project."},
      {false, P + "/nowhere/b.tex", 1, ""},
      {false, hxc::String("Q/x.tex"), 1, "Vaneth project could not be found for the item path Q/x.tex"},
      {true, P + "/nowhere/deeper", 1, "Parent folder of path '" + p + "/nowhere/deeper' does not exist in the project."},
      {true, P + "/main.tex/inside", 1, ""},
  };
  for (auto const& c : creates) {
    auto const error = c.folder ? controller->createFolder(c.path) : controller->createFile(c.path);
    ASSERT_TRUE(error) << c.path.getStdString();
    EXPECT_EQ(static_cast<int>(error->code), c.code) << c.path.getStdString();
    EXPECT_EQ(error->message.getStdString(), c.message) << c.path.getStdString();
  }

  struct DeleteCase {
    hxc::String path;
    int code;
    std::string message;
  };
  // The first path leaves nothing after the project's id, so there is no entity inside the project
  // to delete, and the project itself cannot be removed this way.
  DeleteCase const deletes[] = {
      {P, 1, "Vaneth project does not contain path."},
      {P + "/missing.tex", 1, "No child with path 'missing.tex' under project " + p},
  };
  for (auto const& c : deletes) {
    auto const error = controller->deleteEntity(c.path);
    ASSERT_TRUE(error) << c.path.getStdString();
    EXPECT_EQ(static_cast<int>(error->code), c.code);
    EXPECT_EQ(error->message.getStdString(), c.message);
  }
  // The root file exists but may not be deleted. The code is 0, unlike the 1 for a missing path,
  // and the message only has to be non-empty.
  auto const rootRefused = controller->deleteEntity(P + "/main.tex");
  ASSERT_TRUE(rootRefused);
  EXPECT_EQ(static_cast<int>(rootRefused->code), 0);
  EXPECT_GT(rootRefused->message.length(), 0u);

  // A move never replaces an existing file: the destination is taken, and both files stay.
  auto const taken = controller->moveEntity(P + "/a/one.tex", P + "/a/two.tex");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->code, EFileSystemMoveResult::destinationAlreadyExists);
  auto const slashed = controller->moveEntity(P + "/a/one.tex", "/" + P + "/a/three.tex");
  // The leading "/" keeps the project's id in the path inside the project, where the project
  // manager finds no such parent folder.
  ASSERT_TRUE(slashed);
  EXPECT_EQ(slashed->code, EFileSystemMoveResult::moveFailed);
  EXPECT_TRUE(controller->fileExistsAtPath(P + "/a/one.tex"));
  // The destination's project is looked up as well. No project is called Q, so the answer is
  // destinationNotFound and not a failed move.
  auto const otherProject = controller->moveEntity(P + "/a/one.tex", hxc::String("Q/one.tex"));
  ASSERT_TRUE(otherProject);
  EXPECT_EQ(otherProject->code, EFileSystemMoveResult::destinationNotFound);

  // The changes that succeed, seen at once and on the service once drained.
  ASSERT_EQ(controller->moveEntity(P + "/a/one.tex", P + "/a/renamed.tex"), nullptr);
  ASSERT_EQ(controller->moveEntity(P + "/a/two.tex", P + "/two.tex"), nullptr);
  ASSERT_EQ(controller->deleteEntity("/" + P + "/notes"), nullptr);
  // Of the two files in the folder, one was renamed in place and the other moved up to the
  // project's top, so a single name is left.
  EXPECT_EQ(listing(P + "/a"), "renamed.tex");
  ASSERT_TRUE(drained());
  // This reads the service's own tree, not the local cache, so it shows that the queued changes
  // arrived there.
  auto const served = web->projectStore().projects();
  ASSERT_EQ(served.size(), 1u);
  EXPECT_TRUE(served[0]->fileAtPath(hxc::String("a/renamed.tex")).first);
  EXPECT_TRUE(served[0]->fileAtPath(hxc::String("two.tex")).first);
  EXPECT_FALSE(served[0]->fileAtPath(hxc::String("notes")).first);
  EXPECT_TRUE(served[0]->fileAtPath(hxc::String("main.pdf")).first);
}

// Offline, the file system's changes show in the next listing at once; back online they reach
// the service and the service's tree equals what was shown.
TEST_F(VanethPaths, OfflineChangesShowAtOnceAndReachTheServiceLater) {
  hxc::String const P = projectPubId;
  // From here until goOnline the changes can only be queued, so what the listings show comes from
  // local state.
  goOffline();
  ASSERT_EQ(fileSystem->createDirectoryAtPath(P + "/chapters"), nullptr);
  ASSERT_EQ(fileSystem->createFileAtPath(P + "/chapters/intro.tex"), nullptr);
  ASSERT_EQ(fileSystem->createFileAtPath(P + "/draft.tex"), nullptr);
  // The folder leads, and the new file follows the root file, which was there before it.
  EXPECT_EQ(listing(P), "chapters/ main.tex draft.tex");
  ASSERT_TRUE(fileSystem->createFileAtPath(P + "/draft.tex")); // taken
  // A null error means success, so a non-null marker is needed to tell "moved" from "callback not
  // run yet".
  std::shared_ptr<hxc::BaseError<>> moved = hxc::makeError("not called");
  fileSystem->moveItem(makeFileSystemItem(P + "/draft.tex", fileSystem->identifier()), fileSystem,
                       P + "/chapters/draft.tex", [&](auto error) { moved = error; });
  ASSERT_TRUE(runMainLoopUntil([&] { return !moved || moved->message.getStdString() != "not called"; }));
  EXPECT_EQ(moved, nullptr);
  // This file is created and deleted while offline, so both changes wait in the queue and the
  // service must end up without it.
  ASSERT_EQ(fileSystem->removeItem(makeFileSystemItem(P + "/chapters/intro.tex", fileSystem->identifier())), nullptr);
  EXPECT_EQ(listing(P), "chapters/ main.tex");
  EXPECT_EQ(listing(P + "/chapters"), "draft.tex");
  // The changes shown above are still unsynced, so the comparison after going online tests a real
  // transfer.
  EXPECT_GT(cache()->unsyncedMutations(), 0u);
  EXPECT_FALSE(controller->waitUntilIdleFor(0.1)); // nothing drains while offline, and the wait ends

  goOnline();
  // The same call that gave up after 0.1 seconds offline now returns true, because the queue can
  // empty.
  EXPECT_TRUE(controller->waitUntilIdleFor(kVanethPatience.count()));
  ASSERT_TRUE(drained());
  auto const served = web->projectStore().projects();
  ASSERT_EQ(served.size(), 1u);
  // The queue's net effect is checked: "draft.tex" was created at the top and then moved, so only
  // its place in "chapters" may remain.
  EXPECT_TRUE(served[0]->fileAtPath(hxc::String("chapters/draft.tex")).first);
  EXPECT_FALSE(served[0]->fileAtPath(hxc::String("chapters/intro.tex")).first);
  EXPECT_FALSE(served[0]->fileAtPath(hxc::String("draft.tex")).first);
  EXPECT_EQ(listing(P), "chapters/ main.tex");
}

// The path given only selects the project. P + "/sub" with the name "a.tex" therefore makes P +
// "/a.tex" and not a file in "sub".
TEST_F(VanethPaths, CreatingInAProjectGoesToItsRootFolder) {
  hxc::String const P = projectPubId;
  ASSERT_EQ(controller->createFolder(P + "/sub"), nullptr);
  FileSystem::Item made;
  EXPECT_EQ(fileSystem->createFileInProject(P + "/sub", hxc::String("a.tex"),
                                            [&](FileSystem::Item item, FileSystem::Error error) {
                                              EXPECT_EQ(error, nullptr);
                                              made = item;
                                            }),
            nullptr);
  // Nothing waits between the call and this check, so the callback must have run before
  // createFileInProject returned.
  ASSERT_TRUE(made);
  EXPECT_EQ(made->path.getStdString(), P.getStdString() + "/a.tex");
  EXPECT_TRUE(fileSystem->itemExistsAtPath(P + "/a.tex"));
  // The callback is optional: passing null still creates the folder, and the returned error tells
  // how it went.
  EXPECT_EQ(fileSystem->createFolderInProject(P, hxc::String("figs"), nullptr), nullptr);
  EXPECT_TRUE(controller->folderExistsAtPath(P + "/figs"));
  bool called = false;
  auto const missing = fileSystem->createFileInProject(hxc::String("Q"), hxc::String("a.tex"),
                                                       [&](auto, auto) { called = true; });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->message.getStdString(), "No project corrsponding to given path.");
  // When the project is not found, the error comes back only as the return value and the callback
  // is not run.
  EXPECT_FALSE(called);
}

// A watcher exists only for a folder in a project and only while signed in. It fires twice over
// for a change, once when it is queued and again when the service has answered, and it stops when
// its last owner lets go.
TEST_F(VanethPaths, TheWatcherFiresOnQueuedAndAnsweredChangesUntilDropped) {
  hxc::String const P = projectPubId;
  auto [blank, blankError] = fileSystem->watcherForFolderAtPath(hxc::String());
  EXPECT_FALSE(blank);
  ASSERT_TRUE(blankError);
  EXPECT_EQ(blankError->message.getStdString(), "Path is blank.");
  auto [onFile, fileError] = fileSystem->watcherForFolderAtPath(P + "/main.tex");
  EXPECT_FALSE(onFile);
  ASSERT_TRUE(fileError);
  // The path exists here but names a file, so existence alone is not enough for a watcher.
  EXPECT_EQ(fileError->message.getStdString(), "Given path does not belong to a project or is not a folder.");

  auto [watcher, error] = fileSystem->watcherForFolderAtPath(P);
  ASSERT_TRUE(watcher) << (error ? error->message.getStdString() : "");
  // The counter is shared with the observer block and atomic, since the block may run on a thread
  // other than the test's.
  auto fired = std::make_shared<std::atomic<int>>(0);
  auto token = watcher->observable()->addObserverBlock([fired] { fired->fetch_add(1); });

  // Going offline separates the two signals: no answer can arrive now, so any count seen before
  // goOnline comes from the queueing.
  goOffline();
  ASSERT_EQ(controller->createFile(P + "/one.tex"), nullptr);
  EXPECT_GE(fired->load(), 1); // queued: fired before the call returned
  // The count so far is kept because queueing may fire more than once. Only a rise above this
  // value proves that the answer fired too.
  int const queued = fired->load();
  goOnline();
  ASSERT_TRUE(drained());
  EXPECT_TRUE(vanethWaitUntil([&] { return fired->load() > queued; })); // answered

  // A cached folder refreshes from it: the remote change of another project counts too.
  auto [cached, cachedError] = fileSystem->cachedFolderAtPath(P);
  ASSERT_TRUE(cached) << (cachedError ? cachedError->message.getStdString() : "");
  ASSERT_EQ(controller->createFile(P + "/two.tex"), nullptr);
  // The cached folder refreshes on its own after the change, so its list is polled until the new
  // file appears and no reload is asked for.
  EXPECT_TRUE(vanethWaitUntil([&] {
    for (auto const& item : cached->files()) {
      if (item->path.lastPathComponent().getStdString() == "two.tex") {
        return true;
      }
    }
    return false;
  }));

  // The weak pointer does not keep the watcher alive. That it expires after the reset shows that
  // neither the file system nor the cached folder still owns this watcher.
  std::weak_ptr<FileSystem::FolderWatcher> weak = watcher;
  watcher.reset();
  EXPECT_TRUE(weak.expired());
  // The count is read after the watcher is gone, so signals from the earlier "two.tex" cannot blur
  // the comparison. The new file is queued and answered, and neither step may raise the count.
  int const before = fired->load();
  ASSERT_EQ(controller->createFile(P + "/three.tex"), nullptr);
  ASSERT_TRUE(drained());
  EXPECT_EQ(fired->load(), before);

  account->signedInFlag = false;
  auto [signedOut, signedOutError] = fileSystem->watcherForFolderAtPath(P);
  EXPECT_FALSE(signedOut);
  ASSERT_TRUE(signedOutError);
  EXPECT_EQ(signedOutError->message.getStdString(), "Cannot watch Vaneth paths when not signed in.");
  account->signedInFlag = true;
}

// createProject blocks until the service has answered or the deadline has passed, unlike the other
// changes, which are queued and return at once. It reports through its return value and through
// the optional callback.
TEST_F(VanethPaths, ProjectCreationWaitsForTheServiceWithADeadline) {
  // Offline: refused at once, without waiting.
  goOffline();
  // The marker shows whether the callback ran at all, since it is replaced only there.
  FileSystem::Error reported = hxc::makeError("not called");
  auto const offline = fileSystem->createProject(hxc::String("paper.tex"), hxc::String("Paper"), hxc::String(),
                                                 [&](auto, auto error) { reported = error; });
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->message.getStdString(), "Failed to create project: You must be online to create new projects.");
  // This compares pointers: the callback and the caller receive the same error object.
  EXPECT_EQ(reported, offline);
  goOnline();

  FileSystem::Item rootFile;
  auto const made = fileSystem->createProject(hxc::String("paper.tex"), hxc::String("Paper"), hxc::String("d"),
                                              [&](auto item, auto) { rootFile = item; });
  // On success the call returns null and the callback has already set the item. The streamed
  // message is evaluated only on failure, when the pointer is not null.
  ASSERT_EQ(made, nullptr) << made->message.getStdString();
  ASSERT_TRUE(rootFile);
  EXPECT_EQ(rootFile->path.lastPathComponent().getStdString(), "paper.tex");
  // The parent of the root file's path is the new project's path, and a new project lists nothing
  // but its root file.
  EXPECT_EQ(listing(rootFile->path.stringByDeletingLastPathComponent()), "paper.tex");

  // A service that does not answer in time: the wait ends with an error.
  zdw::test::ServiceKnobs slow;
  // The service now answers after 1500 milliseconds while the deadline is 0.2 seconds, so the wait
  // must end first, with a wide margin for a slow machine. Both values have to be set before the
  // call.
  slow.delay = std::chrono::milliseconds(1500);
  web->setKnobs(slow);
  fileSystem->setProjectCreationDeadline(0.2);
  auto const late = fileSystem->createProject(hxc::String("late.tex"), hxc::String("Late"), hxc::String(), nullptr);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->message.getStdString(), "Timed out waiting for the web service to create the project.");
  web->setKnobs(zdw::test::ServiceKnobs());

  auto const blank = fileSystem->createProject(hxc::String(), hxc::String("x"), hxc::String(), nullptr);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->message.getStdString(), "Root file name is nil.");
}

// The checks run in a fixed order: no account, then not signed in, then no project manager. One
// object serves all three calls, so a refused init does not change what the next one reports.
TEST_F(VanethPaths, SetUpRefusals) {
  auto fresh = std::make_shared<VanethFileSystem>();
  auto const none = fresh->init(nullptr);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->message.getStdString(), "Account manager is nil.");
  account->signedInFlag = false;
  auto const signedOut = fresh->init(account);
  ASSERT_TRUE(signedOut);
  EXPECT_EQ(signedOut->message.getStdString(), "User not signed into Zendri Vaneth.");
  account->signedInFlag = true;
  // This account has a user id but no project manager, which takes it past the sign-in check and
  // into the last refusal.
  auto lonely = std::make_shared<VanethTestAccount>();
  lonely->pubId = hxc::String("user_x");
  auto const noManager = fresh->init(lonely);
  ASSERT_TRUE(noManager);
  EXPECT_EQ(noManager->message.getStdString(), "Failed to create an account manager (2).");
  // The controller refuses the same account itself, with its own message, when it is set up
  // without a file system around it.
  auto controllerAlone = std::make_shared<VanethFileSystemSyncController>();
  auto const controllerError = controllerAlone->init(lonely);
  ASSERT_TRUE(controllerError);
  EXPECT_EQ(controllerError->message.getStdString(),
            "Failed to init Vaneth FS controller as the project manager is nil.");
  EXPECT_TRUE(controllerAlone->waitUntilIdleFor(0)); // no project manager: nothing to wait for
}

// The account of the application wires a live-document store to the cache it serves.
TEST_F(VanethPaths, TheWiredStoreListensToTheCachesFileList) {
  // The count is taken first because the cache may already have observers. Only the difference of
  // one is the new store's.
  size_t const before = cache()->fileListObservable->observerCount();
  auto [store, error] = makeWiredSyncContentManager(account->manager, connectivity);
  ASSERT_EQ(error, nullptr);
  ASSERT_TRUE(store);
  EXPECT_EQ(cache()->fileListObservable->observerCount(), before + 1);
  auto [none, noneError] = makeWiredSyncContentManager(nullptr, connectivity);
  EXPECT_FALSE(none);
  ASSERT_TRUE(noneError);
  EXPECT_EQ(noneError->message.getStdString(), "Project manager is nil.");
  // The cache gives up its handler before the store deals with the sign-out, so it no longer hands
  // live-document work to a store that is closing down.
  cache()->setSyncContentHandler(nullptr);
  (void)store->handleUserSignout();

  // A store that cannot be set up where the account keeps its live documents is named as such.
  std::filesystem::path const syncRoot(
      cache()->projectFilesDirectory().stringByDeletingLastPathComponent().stringByAppendingPathComponent("sync").getStdString());
  // The store's folder is replaced by a plain file of the same name, so a folder can be neither
  // found nor created there and the set-up has to fail.
  std::filesystem::remove_all(syncRoot);
  std::ofstream(syncRoot) << "not a folder";
  auto [broken, brokenError] = makeWiredSyncContentManager(account->manager, connectivity);
  EXPECT_FALSE(broken);
  ASSERT_TRUE(brokenError);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // rest of the message gives the cause, which may differ between systems, and is left open.
  EXPECT_EQ(brokenError->message.getStdString().rfind("Failed to create the vaneth storage manager: ", 0), 0u)
      << brokenError->message.getStdString();
}

} // namespace
} // namespace zd::test

namespace zd::test {
namespace {

// The file-system manager follows the account: the cloud-project file system of the signed-in
// user is registered under the user's id, and dropped at sign-out.
TEST_F(VanethPaths, TheManagerMakesAndDropsTheFileSystemWithTheAccount) {
  // This observable stands for the account's change signal. The manager is told of a sign-in or
  // sign-out by notify, so the test turns the flag first and notifies afterwards.
  auto changes = std::make_shared<hxc::BaseObservable<>>();
  auto fileSystemAccount = std::make_shared<VanethFileSystemAccount>(account, changes);
  // The manager gets everything it depends on through this structure. The account and the factory
  // are the real ones for cloud projects, while the shared locations and icons are fakes.
  FileSystemManager::Services services;
  services.account = [fileSystemAccount] { return fileSystemAccount; };
  services.cloudFileSystems = std::make_shared<VanethFileSystemFactory>();
  services.sharedLocations = std::make_shared<FakeSharedLocations>();
  services.icons = std::make_shared<FakeIcons>();
  services.sandboxEnabled = [] { return false; };
  auto manager = std::make_shared<FileSystemManager>();
  ASSERT_EQ(manager->init(services), nullptr);

  // The manager hands out a more general type, and the cast also proves that the factory made the
  // cloud-project file system.
  auto const registered = std::dynamic_pointer_cast<VanethFileSystem>(manager->vanethFileSystem());
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->identifier().getStdString(), web->account().pubId);
  EXPECT_EQ(manager->fileSystemByIdentifier(hxc::String(web->account().pubId)), registered);
  EXPECT_TRUE(manager->isItemVanethItem(makeFileSystemItem(projectPubId + "/main.tex", registered->identifier())));
  // A path on the local disk is matched by the mount folder it lies in, and the lookup must return
  // the same object that is registered under the user's id.
  EXPECT_EQ(manager->fileSystemByLocalPath(registered->mountLocation() + "/" + projectPubId + "/main.tex").first,
            registered);

  // The same user again keeps it; sign-out drops it.
  changes->notify();
  // A notification without a change of user must not build a new file system, since holders of the
  // old one would be cut off from the registered one.
  EXPECT_EQ(manager->vanethFileSystem(), registered);
  account->signedInFlag = false;
  changes->notify();
  EXPECT_EQ(manager->vanethFileSystem(), nullptr);
  // Sign-out has to clear both ways of finding it, the direct accessor and the lookup by
  // identifier.
  EXPECT_EQ(manager->fileSystemByIdentifier(hxc::String(web->account().pubId)), nullptr);
  account->signedInFlag = true;
  changes->notify();
  ASSERT_TRUE(manager->vanethFileSystem());
  // Signing in again makes a new object even for the same user. The local pointer still holds the
  // old one, so its address cannot have been reused and the inequality is a reliable sign.
  EXPECT_NE(manager->vanethFileSystem(), registered);
}

} // namespace
} // namespace zd::test
