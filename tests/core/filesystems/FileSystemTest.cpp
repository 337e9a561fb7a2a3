// The abstract file system's identity, titles and defaults, watchers and cached folders, on the
// in-memory file system (whose listing order is the reverse of the names) and its
// fault-injecting decorator.
#include "core/filesystems/FileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/filesystems/FaultInjectingFileSystem.h"
#include "core/filesystems/InMemoryFileSystem.h"
#include "core/filesystems/LocalFileSystem.h"

namespace zd {
namespace {

// The length is passed explicitly, so the size of the data comes from the string itself and an
// embedded NUL byte would not shorten it.
std::shared_ptr<hxc::Data> bytes(std::string const& text) {
  return std::make_shared<hxc::Data>(text.data(), text.size());
}

// Keeps the order of the listing, so a single vector comparison checks the names, their number and
// their order together.
std::vector<std::string> fileSystemPaths(FileSystem::Items const& items) {
  std::vector<std::string> result;
  for (auto const& item : items) {
    result.push_back(item->path.getStdString());
  }
  return result;
}

// Uses EXPECT_EQ because gtest's fatal assertions need a function that returns void. A failed init
// is therefore recorded, and the test still goes on with the object.
std::shared_ptr<InMemoryFileSystem> memoryFileSystem(char const* identifier = "memory") {
  auto fileSystem = std::make_shared<InMemoryFileSystem>();
  EXPECT_EQ(fileSystem->init(identifier), nullptr);
  return fileSystem;
}

// Overwriting is off, so a second write to the same path fails here. A failing ASSERT_EQ leaves
// this helper but not the calling test, which carries on.
void write(FileSystem& fileSystem, char const* path, std::string const& text = "x") {
  // Starts as a non-null error, so the assertion below also fails when the callback has not run by
  // the time writeData returns.
  FileSystem::Error error = hxc::makeError("not called");
  fileSystem.writeData(bytes(text), path, false, [&](FileSystem::Error e) { error = e; });
  ASSERT_EQ(error, nullptr) << path;
}

// A watcher fired by hand.
class ManualWatcher : public FileSystem::FolderWatcher {
public:
  // The cached-folder test reads the new list right after this call, so it counts on the observers
  // having run when notify() returns.
  void fire() { observable()->notify(); }
};

TEST(FileSystem, TitlesAndCloudProjectIdentifiers) {
  // Letter case matters for some identifiers and not for others: "VANETH" is still titled
  // "Vaneth", while "LOCAL" falls through to "Unknown". "user_1234" gets its title from the way it
  // begins, and an empty identifier is "Unknown" as well.
  struct Case {
    char const* identifier;
    char const* title;
  } const cases[] = {
      {"local", "Local Disk"}, {"dropbox", "Dropbox"}, {"vaneth", "Vaneth"}, {"VANETH", "Vaneth"},
      {"user_1234", "Vaneth"},   {"icloud", "iCloud"},   {"shared", "Locally Shared Documents"},
      {"LOCAL", "Unknown"},      {"", "Unknown"},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(FileSystem::titleFromIdentifier(c.identifier).getStdString(), c.title) << c.identifier;
  }
  // The underscore belongs to the prefix: "User_7" matches and "users" does not. The name "vaneth"
  // is compared as a whole, so "vanethx" is refused, and both comparisons ignore case.
  EXPECT_TRUE(FileSystem::isVanethIdentifier("User_7"));
  EXPECT_TRUE(FileSystem::isVanethIdentifier("Vaneth"));
  EXPECT_FALSE(FileSystem::isVanethIdentifier("users"));
  EXPECT_FALSE(FileSystem::isVanethIdentifier("vanethx"));
}

TEST(FileSystem, IdentityAndDefaultBodies) {
  auto fileSystem = std::make_shared<LocalFileSystem>();
  ASSERT_EQ(fileSystem->init("shared", "Shared", "/Volumes/Share/", ""), nullptr);
  EXPECT_EQ(fileSystem->identifier().getStdString(), "shared");
  EXPECT_EQ(fileSystem->title().getStdString(), "Shared");
  // Item paths are relative to the mount location, so the root item has an empty path, and its
  // display title further down is empty for the same reason.
  EXPECT_EQ(fileSystem->rootItem()->path.getStdString(), "");
  EXPECT_EQ(fileSystem->rootItem()->fileSystemIdentifier.getStdString(), "shared");
  EXPECT_EQ(fileSystem->localDiskPathForItem(nullptr).getStdString(), "");
  // The mount ends in a slash and the item path begins with one, yet the joined path has a single
  // slash: "/Volumes/Share/" and "/a.tex" give "/Volumes/Share/a.tex".
  EXPECT_EQ(fileSystem->localDiskPathForItem(makeFileSystemItem("/a.tex", "shared")).getStdString(),
            "/Volumes/Share/a.tex");
  EXPECT_EQ(fileSystem->displayTitleForItem(fileSystem->rootItem()).getStdString(), "");
  EXPECT_EQ(fileSystem->displayTitleForItem(makeFileSystemItem("Papers/a.tex", "shared")).getStdString(), "a.tex");
  EXPECT_EQ(fileSystem->icon(), nullptr);
  EXPECT_EQ(fileSystem->importDataSizeWarningLimitInBytes(), -1);
  EXPECT_EQ(fileSystem->fileBrowseAccessType(), revealInFinder);
  // A path outside the mount location makes no item, so it does not exist.
  EXPECT_FALSE(fileSystem->itemExistsAtPath("/etc/hostname"));

  // An item built directly can carry an absolute disk path. Sanitising rewrites it in place to the
  // form relative to the mount, so "/Volumes/Share/x.tex" becomes "x.tex". A null item has to be
  // accepted without effect.
  auto item = makeFileSystemItem("/Volumes/Share/x.tex", "shared");
  fileSystem->sanitisePathOnItem(item);
  fileSystem->sanitisePathOnItem(nullptr);
  EXPECT_EQ(item->path.getStdString(), "x.tex");

  // The expectation inside the callback cannot fail if the callback never runs, so the flag checks
  // separately that the default body calls back before it returns.
  bool called = false;
  fileSystem->synchroniseSavedDocumentAtPath("x.tex", nullptr, [&](FileSystem::Error error) {
    called = true;
    EXPECT_EQ(error, nullptr);
  });
  EXPECT_TRUE(called);
}

TEST(FileSystem, ListingsComeBackSortedByNameAndErrorsPassThrough) {
  auto fileSystem = memoryFileSystem();
  write(*fileSystem, "p/b.tex");
  write(*fileSystem, "p/A.tex");
  ASSERT_EQ(fileSystem->createDirectoryAtPath("p/c"), nullptr);
  auto folder = makeFileSystemItem("p", "memory");
  // The raw listing has b.tex before A.tex and the public call returns them the other way round,
  // which shows that contentsOfDirectory does the sorting and an implementation may list in any
  // order.
  EXPECT_EQ(fileSystemPaths(fileSystem->contentsOfDirectoryImpl(folder).first),
            (std::vector<std::string>{"p/b.tex", "p/A.tex", "p/c"}));
  auto [sorted, error] = fileSystem->contentsOfDirectory(folder);
  EXPECT_EQ(error, nullptr);
  EXPECT_EQ(fileSystemPaths(sorted), (std::vector<std::string>{"p/A.tex", "p/b.tex", "p/c"}));

  auto faulty = std::make_shared<FaultInjectingFileSystem>();
  ASSERT_EQ(faulty->init(fileSystem), nullptr);
  // Listings are numbered per decorator, starting with its own first call. The earlier listings
  // went straight to the wrapped file system and do not count, so the fault hits the second call
  // below.
  faulty->failCall(FaultInjectingFileSystem::Operation::list, 2);
  EXPECT_EQ(faulty->contentsOfDirectory(folder).first.size(), 3u);
  auto [none, listError] = faulty->contentsOfDirectory(folder);
  EXPECT_TRUE(none.empty());
  ASSERT_NE(listError, nullptr);
  EXPECT_EQ(listError->message.getStdString(), "Injected failure of listing 2");
  // The fault strikes once: the third listing has its three items again. The failed call is
  // counted too, which is why the total is 3 and not 2.
  EXPECT_EQ(faulty->contentsOfDirectory(folder).first.size(), 3u);
  EXPECT_EQ(faulty->callCount(FaultInjectingFileSystem::Operation::list), 3);
}

TEST(FileSystem, WatchersAreLeftToConcreteFileSystems) {
  auto fileSystem = memoryFileSystem();
  auto [watcher, error] = fileSystem->watcherForFolderAtPath("");
  EXPECT_EQ(watcher, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString(), "File system watchers are implemented per concrete file system.");
  // A cached folder needs a watcher first, so the watcher's error comes back here behind the
  // cached folder's own prefix.
  auto [cached, cachedError] = fileSystem->cachedFolderAtPath("");
  EXPECT_EQ(cached, nullptr);
  ASSERT_NE(cachedError, nullptr);
  EXPECT_EQ(cachedError->message.getStdString(),
            "Cannot create a cached folder as watcher could not be created: File system watchers are implemented "
            "per concrete file system.");

  auto nameless = std::make_shared<ManualWatcher>();
  auto initError = nameless->init(nullptr);
  ASSERT_NE(initError, nullptr);
  EXPECT_EQ(initError->message.getStdString(), "Cannot set up an observer for a nil name.");
}

TEST(FileSystem, CachedFolderFollowsItsWatcherUntilDropped) {
  auto memory = memoryFileSystem();
  write(*memory, "p/b.tex");
  write(*memory, "p/A.tex");
  write(*memory, "p/figures/f.pdf");
  write(*memory, "file.tex");
  // The decorator is there for its listing count, used at the end. Changes are written directly to
  // the wrapped file system, so they leave that count alone.
  auto fileSystem = std::make_shared<FaultInjectingFileSystem>();
  ASSERT_EQ(fileSystem->init(memory), nullptr);

  struct Refused {
    char const* path;
    char const* message;
  } const refused[] = {
      {"file.tex", "Cannot set up an cached folder for a folder that does not exist."},
      {"missing", "Cannot set up an cached folder for a folder that does not exist."},
  };
  // The watcher itself initialises for both paths, so the refusal comes from the cached folder's
  // own check. A plain file and a missing path give the same message.
  for (auto const& c : refused) {
    auto watcher = std::make_shared<ManualWatcher>();
    ASSERT_EQ(watcher->init(makeFileSystemItem(c.path, "memory")), nullptr);
    auto cached = std::make_shared<FileSystem::CachedFolder>();
    auto error = cached->init(watcher, fileSystem);
    ASSERT_NE(error, nullptr) << c.path;
    EXPECT_EQ(error->message.getStdString(), c.message);
  }
  auto cachedWithoutWatcher = std::make_shared<FileSystem::CachedFolder>();
  auto nilError = cachedWithoutWatcher->init(nullptr, fileSystem);
  ASSERT_NE(nilError, nullptr);
  EXPECT_EQ(nilError->message.getStdString(), "Cannot set up an cached folder using nil watcher.");

  auto watcher = std::make_shared<ManualWatcher>();
  ASSERT_EQ(watcher->init(makeFileSystemItem("p", "memory")), nullptr);
  auto cached = std::make_shared<FileSystem::CachedFolder>();
  ASSERT_EQ(cached->init(watcher, fileSystem), nullptr);
  // Writing p/figures/f.pdf also made the folder p/figures, but files() leaves folders out, so two
  // entries remain.
  EXPECT_EQ(fileSystemPaths(cached->files()), (std::vector<std::string>{"p/A.tex", "p/b.tex"}));

  // The write alone does not reach the cached list, which still has two entries. The list is read
  // again when the watcher fires, and then it has three.
  write(*memory, "p/c.tex");
  EXPECT_EQ(cached->files().size(), 2u);
  watcher->fire();
  EXPECT_EQ(fileSystemPaths(cached->files()), (std::vector<std::string>{"p/A.tex", "p/b.tex", "p/c.tex"}));

  // With the folder gone, the next notification empties the list instead of leaving the last three
  // paths in place.
  ASSERT_EQ(memory->removeItem(makeFileSystemItem("p", "memory")), nullptr);
  watcher->fire();
  EXPECT_TRUE(cached->files().empty());

  // The count is taken after the last expected refresh. The watcher outlives the cached folder and
  // fires once more, so an unchanged count shows that the dropped folder no longer reacts.
  int const listings = fileSystem->callCount(FaultInjectingFileSystem::Operation::list);
  cached.reset();
  watcher->fire();
  EXPECT_EQ(fileSystem->callCount(FaultInjectingFileSystem::Operation::list), listings);
}

TEST(FileSystem, InMemoryFileSystemAnswersLikeADisk) {
  auto fileSystem = memoryFileSystem();
  write(*fileSystem, "a/b.tex", "hello");
  FileSystem::Error error;
  fileSystem->writeData(bytes("again"), "a/b.tex", false, [&](FileSystem::Error e) { error = e; });
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString(), "File already exists! (Code 2).");
  // Overwriting is allowed in both writes, but "a" is a folder, and "a/b.tex/c" would need the
  // file b.tex to be a folder.
  fileSystem->writeData(bytes("x"), "a", true, [&](FileSystem::Error e) { error = e; });
  EXPECT_NE(error, nullptr);
  fileSystem->writeData(bytes("x"), "a/b.tex/c", true, [&](FileSystem::Error e) { error = e; });
  EXPECT_NE(error, nullptr);
  // Creating a file that already exists succeeds and leaves it untouched, so the five bytes of
  // "hello" are still there.
  EXPECT_EQ(fileSystem->createFileAtPath("a/b.tex"), nullptr);
  EXPECT_EQ(fileSystem->contentsAtPath("a/b.tex")->size(), 5u);
  EXPECT_EQ(fileSystem->itemExistsAtPathAndIsDirectory("/a"), std::make_pair(true, true));
  auto [metadata, metadataError] = fileSystem->metadataForItem(makeFileSystemItem("a/b.tex", "memory"));
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(metadata->size, 5);
  EXPECT_FALSE(metadata->isDirectory);

  FileSystem::Item created;
  // The project folder is named after the root file without its extension, so "Thesis.tex" becomes
  // "Thesis/Thesis.tex", and the callback receives the item of that root file.
  EXPECT_EQ(fileSystem->createProject("Thesis.tex", "", "", [&](FileSystem::Item item, FileSystem::Error) {
    created = item;
  }), nullptr);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->path.getStdString(), "Thesis/Thesis.tex");
  // The Thesis folder now exists, so the same name is refused. The refusals are read from the
  // return value, which lets the callback be null.
  EXPECT_NE(fileSystem->createProject("Thesis.tex", "", "", nullptr), nullptr);
  EXPECT_NE(fileSystem->createProject("../Up.tex", "", "", nullptr), nullptr);
  EXPECT_NE(fileSystem->createFileInProject("Thesis", "../../x.tex", nullptr), nullptr);
  EXPECT_EQ(fileSystem->removeItem(fileSystem->rootItem())->message.getStdString(),
            "Failed to delete! (Code 9): Refusing to remove the root.");
}

} // namespace
} // namespace zd
