// The local file system on scratch folders: items from paths, reading and atomic writing (modes,
// links, a write failure leaving the old file whole), creating, listing, the Trash, projects and
// the refusals that keep every operation inside its root, and folder watchers over inotify.
#include "core/filesystems/LocalFileSystem.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/system/TestHomeFolder.h"
#include "tests/core/CoreTestSupport.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

std::shared_ptr<hxc::Data> localBytes(std::string const& text) {
  return std::make_shared<hxc::Data>(text.data(), text.size());
}

// Turns a null error into "(none)", so a comparison with an expected message fails with readable
// text instead of dereferencing null.
std::string localMessage(FileSystem::Error const& error) { return error ? error->message.getStdString() : "(none)"; }

// gtest builds a new fixture for each test, so no test sees another's files. The file system is
// mounted at "/", which lets the tests pass absolute scratch paths as they are. Ordinary files go
// under work/ and projects under support/Projects, so a path that leaves one does not land in the
// other by accident.
class LocalFileSystemTest : public ::testing::Test {
protected:
  void SetUp() override {
    _fileSystem = std::make_shared<LocalFileSystem>();
    // A failing ASSERT in SetUp keeps the test body from running, so the bodies can use
    // _fileSystem without checking init again.
    ASSERT_EQ(_fileSystem->init("local", "Local Disk", "/", projects()), nullptr);
  }

  // An empty name gives the work folder itself, with a trailing slash.
  std::string path(std::string const& name) const { return _home.path("work/" + name); }
  std::string projects() const { return _home.path("support/Projects"); }

  // Returns what the callback received: null means success. If the callback has not run when
  // writeData returns, the starting value comes back, and both a null check and a message
  // comparison fail on it.
  FileSystem::Error write(std::string const& at, std::string const& text, bool overwrite) {
    FileSystem::Error result = hxc::makeError("not called");
    _fileSystem->writeData(localBytes(text), at, overwrite, [&](FileSystem::Error error) { result = error; });
    return result;
  }

  // Data and error travel together because the tests tell three outcomes apart: null data with an
  // error for a missing file, data of size 0 without an error for an empty file, and the "not
  // called" error when no callback came.
  std::pair<std::shared_ptr<hxc::Data>, FileSystem::Error> read(std::string const& at) {
    std::pair<std::shared_ptr<hxc::Data>, FileSystem::Error> result{nullptr, hxc::makeError("not called")};
    _fileSystem->readData(at, [&](std::shared_ptr<hxc::Data> data, FileSystem::Error error) {
      result = {data, error};
    });
    return result;
  }

  // Declared before _fileSystem, so it is built first and destroyed last: the fixture lets go of
  // its file system while the scratch folder still stands.
  hxc::test::TestHomeFolder _home;
  std::shared_ptr<LocalFileSystem> _fileSystem;
};

TEST_F(LocalFileSystemTest, StandardInitMakesTheProjectsFolder) {
  auto standard = std::make_shared<LocalFileSystem>();
  ASSERT_EQ(standard->init(), nullptr);
  EXPECT_EQ(standard->identifier().getStdString(), "local");
  EXPECT_EQ(standard->title().getStdString(), "Local Disk");
  EXPECT_EQ(standard->mountLocation().getStdString(), "/");
  std::string const folder = LocalFileSystem::standardLocalProjectsDirectory().getStdString();
  // Searching backwards from index 0 can match at the start alone, so this is a test for "begins
  // with". It makes sure that the standard folder lies under the scratch home and not in the home
  // of whoever runs the tests.
  EXPECT_EQ(folder.rfind(_home.root(), 0), 0u) << folder;
  EXPECT_EQ(fs::path(folder).filename(), "Projects");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(standard->isItemAccessible(nullptr));

  // A file where the projects folder belongs.
  writeFile(path("blocked"), "");
  // The message puts the general failure first and the cause after a colon, so the comparison also
  // checks that the inner reason is passed on.
  auto blocked = std::make_shared<LocalFileSystem>();
  EXPECT_EQ(localMessage(blocked->init("local", "Local Disk", "/", hxc::String(path("blocked").c_str()))),
            "Failed to create the local projects' directory.: A file exists at the given path, so a directory "
            "cannot be created.");
}

TEST_F(LocalFileSystemTest, ItemsFromPaths) {
  // An item path has neither the mount nor a leading slash, and the disk path puts the mount back.
  // Under "/Volumes/Share", "/Volumes/Share/b/a.tex" becomes "b/a.tex" and back again. Under "/",
  // the relative "notes/a.tex" is taken from the mount and gives "/notes/a.tex", and the doubled
  // slash of "//a.tex" is folded away.
  struct Case {
    char const* mount;
    char const* path;
    char const* itemPath;
    char const* diskPath;
  } const cases[] = {
      {"/", "/Users/ann/a.tex", "Users/ann/a.tex", "/Users/ann/a.tex"},
      {"/", "notes/a.tex", "notes/a.tex", "/notes/a.tex"},
      {"/", "//a.tex", "a.tex", "/a.tex"},
      {"/Volumes/Share", "/Volumes/Share/b/a.tex", "b/a.tex", "/Volumes/Share/b/a.tex"},
  };
  for (auto const& c : cases) {
    auto fileSystem = std::make_shared<LocalFileSystem>();
    ASSERT_EQ(fileSystem->init("local", "Local Disk", c.mount, ""), nullptr);
    auto [item, error] = fileSystem->makeItemFromPath(c.path);
    ASSERT_EQ(error, nullptr) << c.path;
    EXPECT_EQ(item->path.getStdString(), c.itemPath);
    EXPECT_EQ(item->fileSystemIdentifier.getStdString(), "local");
    EXPECT_EQ(fileSystem->localDiskPathForItem(item).getStdString(), c.diskPath);
  }
  // When the mount is not "/", an absolute path has to lie beneath it. "/Users/a.tex" does not, so
  // the result is an error with a null item, and the path is not quietly hung below the mount.
  auto other = std::make_shared<LocalFileSystem>();
  ASSERT_EQ(other->init("shared", "Shared", "/Volumes/Share", ""), nullptr);
  auto [item, error] = other->makeItemFromPath("/Users/a.tex");
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(localMessage(error), "Path appears to be absolute, but does not reside on this file system.");
}

TEST_F(LocalFileSystemTest, ReadingAndWriting) {
  auto [missing, missingError] = read(path("missing.tex"));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(localMessage(missingError), "fileDoesNotExist (Code 17).");

  // An empty file must not look like a missing one: the data is present with size 0, and there is
  // no error.
  writeFile(path("empty.tex"), "");
  auto [empty, emptyError] = read(path("empty.tex"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_EQ(emptyError, nullptr);

  // Neither a nor a/b exists yet, so this write also has to create the parent folders.
  EXPECT_EQ(write(path("a/b/c.txt"), "first", false), nullptr);
  EXPECT_EQ(readFile(path("a/b/c.txt")), "first");
  EXPECT_EQ(localMessage(write(path("a/b/c.txt"), "second", false)), "File already exists! (Code 2).");
  EXPECT_EQ(readFile(path("a/b/c.txt")), "first");
  EXPECT_EQ(write(path("a/b/c.txt"), "second", true), nullptr);
  EXPECT_EQ(readFile(path("a/b/c.txt")), "second");

  // The target is a folder. With overwriting off, the check for an existing item answers first.
  // With it on, the write gets past that check and is refused with another error, because a file
  // may not take the place of a folder.
  EXPECT_EQ(localMessage(write(path("a/b"), "x", false)), "File already exists! (Code 2).");
  EXPECT_EQ(localMessage(write(path("a/b"), "x", true)),
            "Failed to create parent directory for a new item (Code 7): Item with same name as parent foleder exists "
            "but is not a directory");
  // The parent in this path, c.txt, is a plain file, so the folder that should hold d.txt cannot
  // be made, whatever the overwrite flag says.
  EXPECT_EQ(localMessage(write(path("a/b/c.txt/d.txt"), "x", true)),
            "Failed to create parent directory for a new item (Code 7): A file exists at the given path, so a "
            "directory cannot be created.");

  FileSystem::Error nilError;
  _fileSystem->writeData(nullptr, path("n.txt"), true, [&](FileSystem::Error error) { nilError = error; });
  EXPECT_EQ(localMessage(nilError), "Unknown (Code 1): Given data is nil.");
}

// Guards against a write that replaced a symbolic link with a plain file or reset the mode.
TEST_F(LocalFileSystemTest, AtomicWriteKeepsModeAndWritesThroughLinks) {
  writeFile(path("script.sh"), "old");
  ::chmod(path("script.sh").c_str(), 0750);
  // An atomic write puts a new file in the place of the old one, so the old permissions have to be
  // carried over. Mode 0750 has execute bits that a newly created data file does not normally get,
  // so a lost mode would show.
  EXPECT_EQ(write(path("script.sh"), "new", true), nullptr);
  struct stat status {};
  ASSERT_EQ(::stat(path("script.sh").c_str(), &status), 0);
  // st_mode also holds the file type, and the mask 07777 leaves the permission bits and the set-ID
  // and sticky bits for the comparison.
  EXPECT_EQ(status.st_mode & 07777, 0750u);

  writeFile(path("real/target.tex"), "old");
  fs::create_directories(path("links"));
  // The link's target is relative, so it is resolved from the folder that holds the link:
  // links/link.tex leads to real/target.tex. A write that resolved it from the working directory
  // would miss the file.
  fs::create_symlink("../real/target.tex", path("links/link.tex"));
  EXPECT_EQ(write(path("links/link.tex"), "through", true), nullptr);
  EXPECT_TRUE(fs::is_symlink(path("links/link.tex")));
  EXPECT_EQ(readFile(path("real/target.tex")), "through");
  // The target's own folder may hold target.tex and nothing else once the write is done.
  for (auto const& entry : fs::directory_iterator(path("real"))) {
    EXPECT_EQ(entry.path().filename(), "target.tex") << "a temporary file stayed behind";
  }
}

// Guards against a failed write that truncated or replaced the old contents.
TEST_F(LocalFileSystemTest, FailedWriteLeavesTheOldFileWhole) {
  writeFile(path("keep.tex"), "the old contents");
  // A file-size limit makes the temporary file's write fail, root or not.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // A write beyond RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write call fails with an error instead, which is the case under test.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit tight = saved;
  // The soft limit alone is lowered. The hard limit stays where it was, so the process may raise
  // the soft one again without privileges.
  tight.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
  // The text has 1 << 16 = 65536 bytes against a limit of 4096, so the data cannot be written in
  // full.
  FileSystem::Error error = write(path("keep.tex"), std::string(1 << 16, 'x'), true);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The limit and the signal handler are put back before the result is checked, because a failing
  // ASSERT returns at once and would leave both in force for the tests that follow.
  std::signal(SIGXFSZ, previous);

  ASSERT_NE(error, nullptr);
  // The beginning alone is compared, because the text after it is the reason for the failure.
  EXPECT_EQ(localMessage(error).rfind("Failed to write string or data to disk (Code 6): writeAtomicallyToPath(): ", 0), 0u)
      << localMessage(error);
  EXPECT_EQ(readFile(path("keep.tex")), "the old contents");
  // keep.tex must be the sole entry of the work folder. A partly written temporary file left
  // behind would make the count 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("")), fs::directory_iterator()), 1);
}

// Creating a file once reported success whatever the write said.
TEST_F(LocalFileSystemTest, CreatingFilesAndFolders) {
  writeFile(path("existing.tex"), "kept");
  // An existing file counts as success and keeps its contents. Creating a folder is stricter:
  // further down, an existing item at the path is an error, be it a folder or a file.
  EXPECT_EQ(_fileSystem->createFileAtPath(path("existing.tex")), nullptr);
  EXPECT_EQ(readFile(path("existing.tex")), "kept");
  // The parent folder new is missing at first and is created along with the file.
  EXPECT_EQ(_fileSystem->createFileAtPath(path("new/empty.tex")), nullptr);
  EXPECT_TRUE(fs::is_regular_file(path("new/empty.tex")));
  // A failure other than "already there" is reported.
  EXPECT_EQ(localMessage(_fileSystem->createFileAtPath(path("existing.tex/inner.tex"))).rfind(
                "Failed to create parent directory for a new item (Code 7)", 0),
            0u);

  EXPECT_EQ(_fileSystem->createDirectoryAtPath(path("f/g")), nullptr);
  EXPECT_TRUE(fs::is_directory(path("f/g")));
  EXPECT_EQ(localMessage(_fileSystem->createDirectoryAtPath(path("f/g"))), "File already exists! (Code 2).");
  EXPECT_EQ(localMessage(_fileSystem->createDirectoryAtPath(path("existing.tex"))), "File already exists! (Code 2).");

  FileSystem::Item opened;
  FileSystem::Error openError;
  // Opening works for folders as well as files: path f is a folder here, and the callback receives
  // its item.
  _fileSystem->openFileAtPath(path("f"), [&](FileSystem::Item item, FileSystem::Error error) {
    opened = item;
    openError = error;
  });
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(openError, nullptr);
  // The first call left opened set, so finding it null afterwards shows that this second callback
  // ran and passed a null item along with the error.
  _fileSystem->openFileAtPath(path("nothing"), [&](FileSystem::Item item, FileSystem::Error error) {
    opened = item;
    openError = error;
  });
  EXPECT_EQ(opened, nullptr);
  EXPECT_EQ(localMessage(openError), "fileDoesNotExist (Code 17).");
}

// A folder that could not be listed once listed as empty, so a move deleted what it never copied.
TEST_F(LocalFileSystemTest, MetadataAndListings) {
  writeFile(path("dir/.hidden"), "12345");
  writeFile(path("dir/b.tex"), "");
  fs::create_directories(path("dir/sub"));
  // Gives the file a known whole second as its modification time. from_sys converts from the
  // system clock because the file clock may count from another epoch, and the metadata is expected
  // to return the same Unix seconds, 1700000000.
  fs::last_write_time(path("dir/.hidden"), fs::file_time_type::clock::from_sys(
                                               std::chrono::sys_seconds(std::chrono::seconds(1700000000))));

  auto [file, fileError] = _fileSystem->metadataForItem(_fileSystem->makeItemFromPath(path("dir/.hidden")).first);
  ASSERT_NE(file, nullptr) << localMessage(fileError);
  EXPECT_FALSE(file->isDirectory);
  EXPECT_EQ(file->size, 5);
  EXPECT_EQ(file->modificationDate, 1700000000);
  auto [folder, folderError] = _fileSystem->metadataForItem(_fileSystem->makeItemFromPath(path("dir/sub")).first);
  ASSERT_NE(folder, nullptr);
  EXPECT_TRUE(folder->isDirectory);
  // Making an item does not look at the disk, so an item for a missing path is made without
  // trouble and the absence shows up in metadataForItem.
  auto [none, noneError] = _fileSystem->metadataForItem(_fileSystem->makeItemFromPath(path("dir/none")).first);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(localMessage(noneError), "LocalFileSystem::metadataForItem(): File does not exist");
  EXPECT_EQ(_fileSystem->itemExistsAtPathAndIsDirectory(path("dir/sub")), std::make_pair(true, true));
  EXPECT_EQ(_fileSystem->itemExistsAtPathAndIsDirectory(path("dir/b.tex")), std::make_pair(true, false));

  auto [items, error] = _fileSystem->contentsOfDirectory(_fileSystem->makeItemFromPath(path("dir")).first);
  EXPECT_EQ(error, nullptr);
  std::vector<std::string> names;
  for (auto const& item : items) {
    names.push_back(item->path.lastPathComponent().getStdString());
  }
  // The listing includes the hidden file and sorts folders among the files by name, so sub comes
  // last for its name and not for its kind.
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "b.tex", "sub"}));

  // A folder that cannot be listed is an error, not an empty folder.
  auto [missing, missingError] =
      _fileSystem->contentsOfDirectory(_fileSystem->makeItemFromPath(path("dir/none")).first);
  EXPECT_TRUE(missing.empty());
  EXPECT_EQ(localMessage(missingError), "contentsOfDirectoryAtPath: Could not open directory");
}

TEST_F(LocalFileSystemTest, RemovingMovesIntoTheTrash) {
  writeFile(path("gone.tex"), "bye");
  EXPECT_EQ(_fileSystem->removeItem(_fileSystem->makeItemFromPath(path("gone.tex")).first), nullptr);
  EXPECT_FALSE(fs::exists(path("gone.tex")));
  // The Trash has two parts: files/ holds the removed item itself, and info/ holds a record of the
  // same name plus ".trashinfo" with the path it came from. Both are looked for under the scratch
  // home, so the user's own Trash is not involved.
  std::string const trash = _home.path(".local/share/Trash");
  EXPECT_EQ(readFile(trash + "/files/gone.tex"), "bye");
  std::string const info = readFile(trash + "/info/gone.tex.trashinfo");
  EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
  EXPECT_NE(info.find("Path=" + path("gone.tex")), std::string::npos) << info;

  // The file has already been moved away, so removing the same path again has nothing to take and
  // must report that instead of success.
  EXPECT_EQ(localMessage(_fileSystem->removeItem(_fileSystem->makeItemFromPath(path("gone.tex")).first))
                .rfind("Failed to delete! (Code 9): recyclePath(): Failed to delete path: ", 0),
            0u);
}

// Guards against trashing the root, the mount location itself or a path that climbs out of it.
TEST_F(LocalFileSystemTest, RemovingTheRootOrTheMountIsRefused) {
  writeFile(path("mounted/inside.tex"), "x");
  auto mounted = std::make_shared<LocalFileSystem>();
  ASSERT_EQ(mounted->init("shared", "Shared", hxc::String(path("mounted").c_str()), ""), nullptr);
  // These are different spellings of places that may not be removed. On the file system mounted at
  // "/", "tmp/.." folds back to the root. On the one mounted at work/mounted, "x/.." folds back to
  // the mount itself, "../mounted" leaves it and comes back, and ".." is its parent. The items are
  // built directly, so their paths arrive unsanitised.
  struct Case {
    std::shared_ptr<LocalFileSystem> fileSystem;
    FileSystem::Item item;
  } const cases[] = {
      {_fileSystem, nullptr},
      {_fileSystem, makeFileSystemItem("", "local")},
      {_fileSystem, makeFileSystemItem("/", "local")},
      {_fileSystem, makeFileSystemItem("tmp/..", "local")},
      {mounted, makeFileSystemItem("", "shared")},
      {mounted, makeFileSystemItem("x/..", "shared")},
      {mounted, makeFileSystemItem("../mounted", "shared")},
      {mounted, makeFileSystemItem("..", "shared")},
  };
  for (auto const& c : cases) {
    auto error = c.fileSystem->removeItem(c.item);
    EXPECT_EQ(localMessage(error).rfind("Failed to delete! (Code 9): ", 0), 0u) << (c.item ? c.item->path.getStdString() : "");
  }
  // The file inside the mount is still there and the scratch home has no Trash files folder, so
  // the refusals came before anything was moved.
  EXPECT_TRUE(fs::exists(path("mounted/inside.tex")));
  EXPECT_FALSE(fs::exists(_home.path(".local/share/Trash/files")));
}

// Project and file names with ".." once left the projects folder, and a sibling folder whose
// name began with the projects folder's passed a text-prefix test.
TEST_F(LocalFileSystemTest, ProjectsStayInsideTheProjectsFolder) {
  FileSystem::Item root;
  // Stores the item and ignores the error argument, since createProject also returns the error and
  // the test checks that value.
  auto remember = [&](FileSystem::Item item, FileSystem::Error) { root = item; };
  EXPECT_EQ(_fileSystem->createProject("Thesis.tex", "", "", remember), nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(_fileSystem->localDiskPathForItem(root).getStdString(), projects() + "/Thesis/Thesis.tex");
  // Gives the root file some contents, so that the later calls for the same project and the same
  // file can be seen to leave it alone.
  writeFile(projects() + "/Thesis/Thesis.tex", "body");
  EXPECT_EQ(localMessage(_fileSystem->createProject("Thesis.tex", "", "", remember)),
            "Project directory with given name already exists.");
  EXPECT_EQ(readFile(projects() + "/Thesis/Thesis.tex"), "body");
  EXPECT_EQ(localMessage(_fileSystem->createProject("", "", "", nullptr)), "Root file name is nil.");
  // Folders in the name are kept, and the last part without its extension becomes the project
  // folder: "notes/Week 1.tex" gives "notes/Week 1/Week 1.tex".
  EXPECT_EQ(_fileSystem->createProject("notes/Week 1.tex", "", "", remember), nullptr);
  EXPECT_TRUE(fs::is_regular_file(projects() + "/notes/Week 1/Week 1.tex"));

  // Names are judged by where they lead, not by how they begin. "a/../../b.tex" enters a, returns
  // and then climbs out of the projects folder, while "." and "x/.." end at the projects folder
  // itself. The item is reset in each round, so a value left from an earlier call cannot hide a
  // wrong callback.
  for (char const* name : {"../Escape.tex", "../../etc/x.tex", "..", "a/../../b.tex", ".", "x/.."}) {
    root = nullptr;
    EXPECT_NE(_fileSystem->createProject(name, "", "", remember), nullptr) << name;
    EXPECT_EQ(root, nullptr);
  }
  // If the names were simply joined to support/Projects, "../Escape.tex" would create
  // support/Escape and "../../etc/x.tex" would create etc in the scratch home.
  EXPECT_FALSE(fs::exists(_home.path("support/Escape")));
  EXPECT_FALSE(fs::exists(_home.path("etc")));

  // The projects folder itself is accepted along with the folders in it. Adding "Old/Thesis"
  // without a slash gives the sibling ProjectsOld/Thesis, and "/Thesis/../.." folds to the support
  // folder, so both are outside even though their text begins like a path inside.
  struct Place {
    std::string path;
    bool isProject;
  } const places[] = {
      {projects() + "/Thesis", true},
      {projects(), true},
      {projects() + "Old/Thesis", false},
      {projects() + "/../Projects2", false},
      {projects() + "/Thesis/../..", false},
      {_home.path("work"), false},
  };
  for (auto const& place : places) {
    auto [item, error] = _fileSystem->projectItemFromPath(place.path);
    EXPECT_EQ(item != nullptr, place.isProject) << place.path;
    if (!place.isProject) {
      EXPECT_EQ(localMessage(error), "Path does not represent a project on this file system: ");
    }
  }
  EXPECT_EQ(localMessage(_fileSystem->projectItemFromPath("").second), "Path is blank.");

  FileSystem::Item made;
  auto keep = [&](FileSystem::Item item, FileSystem::Error) { made = item; };
  EXPECT_EQ(_fileSystem->createFileInProject(projects() + "/Thesis", "chapter.tex", keep), nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(fs::is_regular_file(projects() + "/Thesis/chapter.tex"));
  // Asking for a file that is already in the project succeeds without touching its text, as with
  // createFileAtPath. The same request for an existing folder is refused further down.
  EXPECT_EQ(_fileSystem->createFileInProject(projects() + "/Thesis", "Thesis.tex", keep), nullptr);
  EXPECT_EQ(readFile(projects() + "/Thesis/Thesis.tex"), "body");
  EXPECT_EQ(_fileSystem->createFolderInProject(projects() + "/Thesis", "figures", keep), nullptr);
  EXPECT_TRUE(fs::is_directory(projects() + "/Thesis/figures"));
  EXPECT_EQ(localMessage(_fileSystem->createFolderInProject(projects() + "/Thesis", "figures", keep)),
            "File already exists! (Code 2).");
  // "../Thesis" is refused although it would lead back to the project it started from. For
  // "a/../../b" the first ".." merely undoes a, and the second one leaves the project.
  for (char const* name : {"../../escape.tex", "..", "../Thesis", "a/../../b"}) {
    made = nullptr;
    EXPECT_NE(_fileSystem->createFileInProject(projects() + "/Thesis", name, keep), nullptr) << name;
    EXPECT_NE(_fileSystem->createFolderInProject(projects() + "/Thesis", name, keep), nullptr) << name;
    EXPECT_EQ(made, nullptr);
  }
  EXPECT_FALSE(fs::exists(_home.path("support/escape.tex")));
  // The given folder is not under the projects folder, so the call fails before it creates that
  // folder or the file in it.
  EXPECT_NE(_fileSystem->createFileInProject(path("elsewhere"), "a.tex", keep), nullptr);
  EXPECT_FALSE(fs::exists(path("elsewhere")));
}

TEST_F(LocalFileSystemTest, WatcherFiresForEntryChangesAndFallsSilentWhenDestroyed) {
  fs::create_directories(path("watched"));
  writeFile(path("watched/existing.tex"), "x");
  auto [watcher, error] = _fileSystem->watcherForFolderAtPath(path("watched"));
  ASSERT_NE(watcher, nullptr) << localMessage(error);
  int calls = 0;
  auto token = watcher->observable()->addObserverBlock([&] { ++calls; });

  // The steps build on each other and have to run in this order: the file that is created is then
  // renamed, and the renamed file is removed.
  struct Step {
    char const* what;
    std::function<void()> change;
  } const steps[] = {
      {"create", [&] { writeFile(path("watched/new.tex"), "n"); }},
      {"rename", [&] { fs::rename(path("watched/new.tex"), path("watched/renamed.tex")); }},
      {"unlink", [&] { fs::remove(path("watched/renamed.tex")); }},
  };
  for (auto const& step : steps) {
    // Events are delivered while the main loop runs, so the count is taken first, the change made
    // next and the loop run last. Any increase is enough, because one change may bring more than
    // one call.
    int const before = calls;
    step.change();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return calls > before; })) << step.what;
  }

  // Writing into an existing file adds no entry: the folder stays quiet.
  {
    // A missing event cannot be waited for, so the loop runs for a fixed 50 ms to give an unwanted
    // call time to arrive before the counts are compared.
    int const before = calls;
    std::ofstream(path("watched/existing.tex"), std::ios::app) << "more";
    test::runMainLoopFor(std::chrono::milliseconds(50));
    EXPECT_EQ(calls, before);
  }
  // A file can be watched too: then its own writes are reported.
  auto [fileWatcher, fileError] = _fileSystem->watcherForFolderAtPath(path("watched/existing.tex"));
  ASSERT_NE(fileWatcher, nullptr) << localMessage(fileError);
  int fileCalls = 0;
  auto fileToken = fileWatcher->observable()->addObserverBlock([&] { ++fileCalls; });
  // The same kind of append left the folder's watcher quiet a moment ago. Here the file itself is
  // watched, so the write has to be reported.
  std::ofstream(path("watched/existing.tex"), std::ios::app) << "again";
  EXPECT_TRUE(test::runMainLoopUntil([&] { return fileCalls > 0; }));

  auto [missing, missingError] = _fileSystem->watcherForFolderAtPath(path("not-there"));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(localMessage(missingError),
            "Failed to create a watcher for the folder.: Failed to create a folder watcher backend: Cannot watch a "
            "path that does not exist.");

  // The token and the counter are still alive when the watcher goes, so a late event would still
  // show in calls. The count is read after the reset and must not move while the loop runs.
  watcher.reset();
  int const before = calls;
  writeFile(path("watched/after.tex"), "a");
  test::runMainLoopFor(std::chrono::milliseconds(100));
  EXPECT_EQ(calls, before);
}

TEST_F(LocalFileSystemTest, CachedFolderOverTheDisk) {
  writeFile(path("c/b.tex"), "");
  writeFile(path("c/A.tex"), "");
  fs::create_directories(path("c/figures"));
  auto [cached, error] = _fileSystem->cachedFolderAtPath(path("c"));
  ASSERT_NE(cached, nullptr) << localMessage(error);
  // Calls files() afresh each time, so the wait below sees the list as it changes and does not
  // keep testing an old copy.
  auto names = [&] {
    std::vector<std::string> result;
    for (auto const& item : cached->files()) {
      result.push_back(item->path.lastPathComponent().getStdString());
    }
    return result;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"A.tex", "b.tex"}));
  writeFile(path("c/c.tex"), "");
  // No refresh is asked for: the new file reaches the list through the watcher's event once the
  // main loop runs. The count goes from 2 to 3 because the folder figures is left out of the list.
  EXPECT_TRUE(test::runMainLoopUntil([&] { return names().size() == 3; }));
  EXPECT_EQ(_fileSystem->cachedFolderAtPath(path("c/b.tex")).first, nullptr);
}

} // namespace
} // namespace zd
