// The shared-location file system over a granted scratch folder: items, implied folders and
// listings, opening, reading, writing, creating, removing and closing with the grant's access
// count balanced after every operation; the escape table (".." and NUL, links leading out,
// links replaced rather than written through); unregistering; and the folder watcher following
// grants and removals.
#include "core/filesystems/LocalSharedFileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/filesystems/LocalSharedFileSystemFolderWatcher.h"
#include "tests/core/filesystems/SharedLocationTestSupport.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::grant;
using test::openCache;
using test::text;
using test::urlOf;

// The length is passed along with the pointer, so the content does not depend on a terminating
// NUL.
std::shared_ptr<hxc::Data> sharedBytes(std::string const& content) {
  return std::make_shared<hxc::Data>(content.data(), content.size());
}

// Every test gets its own scratch folder with one grant, G, holding the folder sub and the five
// bytes of main.tex. Other folders such as G2, H or W are made by the tests themselves and stay
// ungranted until a test calls grant for them.
class LocalSharedFileSystemTest : public ::testing::Test {
protected:
  // An ASSERT failing here keeps the test body from running, so the bodies may use _cache and
  // _fileSystem without checking them.
  void SetUp() override {
    fs::create_directories(path("G/sub"));
    test::writeFile(path("G/main.tex"), "hello");
    _cache = openCache(_scratch.path("db/cache.json"));
    ASSERT_EQ(grant(_cache, path("G")).second, nullptr);
    _fileSystem = std::make_shared<LocalSharedFileSystem>();
    // The file system works on the same cache that grant and the access counts use, which is how a
    // grant made later in a test becomes visible to it without another init. The id "shared" is
    // the one that hand-made items below must carry.
    ASSERT_EQ(_fileSystem->init("shared", "Locally Shared Documents", "granted", "/", {}, nullptr, _cache), nullptr);
  }

  std::string path(std::string const& name) const { return _scratch.path(name); }
  // The item path of a disk path under the mount location "/".
  static std::string itemPath(std::string const& diskPath) { return diskPath.substr(1); }
  // Accesses are counted on the granted URL, not on the item used: watching G/sub, for example,
  // raises this number for G.
  int64_t count() { return _cache->accessCountForURL(urlOf(path("G"))); }

  // The result starts as an error, so a callback that is not run shows up as a failure instead of
  // passing for success. The callback writes to a local by reference and therefore has to run
  // before writeData returns.
  FileSystem::Error write(std::string const& at, std::string const& content, bool overwrite) {
    FileSystem::Error result = hxc::makeError("not called");
    _fileSystem->writeData(sharedBytes(content), hxc::String(at), overwrite, [&](FileSystem::Error error) { result = error; });
    return result;
  }

  // Works like write, with the bytes beside the error. Null data becomes an empty string, so a
  // failed read and an empty file look alike in first; second tells them apart.
  std::pair<std::string, FileSystem::Error> read(std::string const& at) {
    std::pair<std::string, FileSystem::Error> result{"", hxc::makeError("not called")};
    _fileSystem->readData(hxc::String(at), [&](std::shared_ptr<hxc::Data> data, FileSystem::Error error) {
      result = {data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : "", error};
    });
    return result;
  }

  // Declared before the cache and the file system because members are destroyed in reverse order:
  // those two pointers are let go before the folder on disk is cleaned up.
  test::ScratchFolder _scratch;
  std::shared_ptr<LocalSharedFileSystemCache> _cache;
  std::shared_ptr<LocalSharedFileSystem> _fileSystem;
};

TEST_F(LocalSharedFileSystemTest, AGrantedFolderListsOpensReadsWritesAndClosesWithBalancedAccess) {
  // Given an absolute disk path, the item comes back with the leading slash dropped:
  // /tmp/s/G/main.tex becomes tmp/s/G/main.tex. localDiskPathForItem turns it round again.
  auto [item, error] = _fileSystem->makeItemFromPath(hxc::String(path("G/main.tex")));
  ASSERT_EQ(error, nullptr) << text(error);
  EXPECT_EQ(item->path.getStdString(), itemPath(path("G/main.tex")));
  EXPECT_EQ(_fileSystem->localDiskPathForItem(item).getStdString(), path("G/main.tex"));
  EXPECT_TRUE(_fileSystem->isItemAccessible(item));

  // Folders above the grant exist by implication and lead towards it.
  auto const [rootExists, rootIsFolder] = _fileSystem->itemExistsAndIsDirectory(_fileSystem->rootItem());
  EXPECT_TRUE(rootExists && rootIsFolder);
  auto [top, topError] = _fileSystem->contentsOfDirectory(_fileSystem->rootItem());
  ASSERT_EQ(topError, nullptr);
  // The root lists the grant under its full item path and not the first folder on the way to it.
  // With a scratch folder at /tmp/s the single entry is tmp/s/G.
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]->path.getStdString(), itemPath(path("G")));
  // Takes the first link of that chain, tmp in the same example. It is not granted itself, yet it
  // lists one entry because a grant lies below it.
  auto const firstComponent = makeFileSystemItem(hxc::String(itemPath(path("G"))).pathComponents()[0], "shared");
  auto [implied, impliedError] = _fileSystem->contentsOfDirectory(firstComponent);
  ASSERT_EQ(impliedError, nullptr);
  ASSERT_EQ(implied.size(), 1u);
  EXPECT_EQ(count(), 0);

  auto [listing, listError] = _fileSystem->contentsOfDirectory(top[0]);
  ASSERT_EQ(listError, nullptr) << text(listError);
  std::vector<std::string> names;
  for (auto const& entry : listing) {
    names.push_back(entry->path.lastPathComponent().getStdString());
  }
  // Comparing whole vectors fixes the order as well as the names, so the listing has to come back
  // with main.tex ahead of sub.
  EXPECT_EQ(names, (std::vector<std::string>{"main.tex", "sub"}));
  EXPECT_EQ(count(), 0);

  auto const [exists, isFolder] = _fileSystem->itemExistsAndIsDirectory(item);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(isFolder);
  auto [metadata, metadataError] = _fileSystem->metadataForItem(item);
  ASSERT_NE(metadata, nullptr);
  // Five is the byte length of "hello", written in SetUp.
  EXPECT_EQ(metadata->size, 5);
  EXPECT_GT(metadata->modificationDate, 0);
  EXPECT_EQ(count(), 0);

  FileSystem::Item opened;
  // An error can come back by the return value or through the callback, so both are checked. The
  // item handed to the callback is kept because closeItem needs it later.
  EXPECT_EQ(_fileSystem->openFileAtPath(item->path, [&](FileSystem::Item got, FileSystem::Error openError) {
    EXPECT_EQ(openError, nullptr) << text(openError);
    opened = got;
  }),
            nullptr);
  ASSERT_NE(opened, nullptr);
  // Opening holds its access until the matching close. From here to closeItem the balanced value
  // is therefore 1 and not 0: each read, write or removal in between may raise it but has to bring
  // it back to 1.
  EXPECT_EQ(count(), 1);

  // Reads by physical and by item path; writes; each gives its access back.
  EXPECT_EQ(read(path("G/main.tex")).first, "hello");
  EXPECT_EQ(read(item->path.getStdString()).first, "hello");
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(write(item->path.getStdString(), "changed", true), nullptr);
  EXPECT_EQ(test::readFile(path("G/main.tex")), "changed");
  // With overwrite false, an existing file is an error and not a silent success.
  EXPECT_EQ(text(write(item->path.getStdString(), "again", false)), "File already exists! (Code 2).");
  // Neither new nor deep exists yet, so the write has to make the missing parent folders first.
  EXPECT_EQ(write(itemPath(path("G/new/deep/file.tex")), "made", false), nullptr);
  EXPECT_EQ(test::readFile(path("G/new/deep/file.tex")), "made");
  EXPECT_EQ(_fileSystem->createDirectoryAtPath(hxc::String(itemPath(path("G/folder")))), nullptr);
  EXPECT_TRUE(fs::is_directory(path("G/folder")));
  EXPECT_EQ(_fileSystem->createFileAtPath(hxc::String(itemPath(path("G/folder/empty.tex")))), nullptr);
  EXPECT_TRUE(fs::is_regular_file(path("G/folder/empty.tex")));
  // Creating a file does not overwrite an existing one. The message wraps the error of the
  // underlying write, so the test looks for the joined text inside it.
  EXPECT_NE(text(_fileSystem->createFileAtPath(hxc::String(itemPath(path("G/main.tex")))))
                .find("Failed to create a new file under SSB file system: Failed to write data for new file: File "
                      "already exists!"),
            std::string::npos);
  auto [doomed, doomedError] = _fileSystem->makeItemFromPath(hxc::String(path("G/folder/empty.tex")));
  EXPECT_EQ(_fileSystem->removeItem(doomed), nullptr);
  EXPECT_FALSE(fs::exists(path("G/folder/empty.tex")));
  EXPECT_EQ(count(), 1);

  // Starts as an error so that the nullptr seen afterwards proves the callback ran.
  FileSystem::Error closed = hxc::makeError("not called");
  EXPECT_EQ(_fileSystem->closeItem(opened, [&](FileSystem::Error closeError) { closed = closeError; }), nullptr);
  EXPECT_EQ(closed, nullptr);
  EXPECT_EQ(count(), 0);
}

TEST_F(LocalSharedFileSystemTest, FailuresLeaveTheCountWhereItWas) {
  std::string const outside = itemPath(path("elsewhere/a.tex"));
  FileSystem::Error opened = nullptr;
  (void)_fileSystem->openFileAtPath(hxc::String(outside), [&](FileSystem::Item item, FileSystem::Error error) {
    EXPECT_EQ(item, nullptr);
    opened = error;
  });
  EXPECT_EQ(text(opened), "fileDoesNotExist (Code 17): Requested path does not have a previously opened SSB URL (1).");
  // A path without a grant fails at the lookup, while the next one, under G, passes the lookup and
  // fails because the file is missing. Callers can tell the two apart by the message.
  EXPECT_EQ(read(path("elsewhere/a.tex")).second->message.getStdString(), "URL not registered.");
  EXPECT_EQ(read(path("G/missing.tex")).second->message.getStdString(), "fileDoesNotExist (Code 17).");
  FileSystem::Error closed;
  (void)_fileSystem->closeItem(makeFileSystemItem("x", "local"), [&](FileSystem::Error error) { closed = error; });
  // The item carries the id "local", and that alone is enough for it to be turned away.
  EXPECT_EQ(text(closed), "fileDoesNotExist (Code 17): Requested path does not come under an SSB file system.");
  EXPECT_EQ(text(_fileSystem->createProject("a.tex", "", "", nullptr)), "TBI");
  EXPECT_FALSE(_fileSystem->isItemAccessible(nullptr));
  // G/missing.tex lies inside the grant, so this also covers a failure that comes after the grant
  // has been found.
  EXPECT_EQ(count(), 0);
}

TEST_F(LocalSharedFileSystemTest, NothingLeadsOutOfTheGrant) {
  fs::create_directories(path("outside"));
  test::writeFile(path("outside/secret"), "secret");
  fs::create_directory_symlink("/etc", path("G/l"));
  fs::create_directory_symlink(path("outside"), path("G/out"));
  fs::create_symlink(path("outside/secret"), path("G/secret"));
  // G2 starts with the same characters as G. A plain string prefix test would take G2/x for
  // something inside G, so matching has to stop at whole path components.
  fs::create_directories(path("G2"));
  test::writeFile(path("G2/x"), "sibling");

  // Paths that no item may be made of, nor any lookup pass.
  for (std::string const& bad : {path("G/../x"), path("G/sub/../../G2/x"), itemPath(path("G/../G2/x")),
                                 path("G/./../outside/secret")}) {
    // Read and write take the path string directly, so they are tried separately from making an
    // item. The forms cover a step out at once, one after going down into sub, the item path
    // without its slash, and a "." placed before the "..".
    EXPECT_NE(text(_fileSystem->makeItemFromPath(hxc::String(bad)).second).find("Path is not acceptable"),
              std::string::npos)
        << bad;
    EXPECT_NE(read(bad).second, nullptr) << bad;
    EXPECT_NE(write(bad, "x", true), nullptr) << bad;
  }
  // This path has no ".." and is well formed, so it fails for a different reason: no grant covers
  // it.
  EXPECT_EQ(text(_fileSystem->makeItemFromPath(hxc::String(path("G2/x"))).second), "Path not registered.");
  EXPECT_NE(read(path("G2/x")).second, nullptr);

  struct Row {
    std::string at; // under G
    bool readable;  // reading, listing or metadata reach the target
  };
  // The refused rows come in two kinds: l/passwd and out/secret pass through a linked folder,
  // while l and secret are links themselves. Both kinds must be caught when reading.
  std::vector<Row> const rows = {{"l/passwd", false}, {"l", false}, {"out/secret", false}, {"secret", false},
                                 {"sub", true}};
  for (auto const& row : rows) {
    std::string const diskPath = path("G/" + row.at);
    auto [data, error] = read(diskPath);
    if (!row.readable) {
      EXPECT_NE(text(error).find("leads out of its shared location"), std::string::npos) << row.at << ": " << text(error);
      // The item is built straight from the path, without makeItemFromPath, so the calls below
      // have to do their own checking.
      auto item = makeFileSystemItem(hxc::String(itemPath(diskPath)), "shared");
      // A link leading out is reported as not existing, although its target is there on disk.
      EXPECT_FALSE(_fileSystem->itemExistsAndIsDirectory(item).first) << row.at;
      auto [listing, listError] = _fileSystem->contentsOfDirectoryImpl(item);
      EXPECT_NE(listError, nullptr) << row.at;
    }
  }

  // Writing into a linked folder is refused; writing onto a link replaces the link.
  EXPECT_NE(text(write(path("G/out/new.tex"), "x", true)).find("leads out of its shared location"), std::string::npos);
  // The disk is checked besides the error, since an error reported after the file had been made
  // would still have let the write out.
  EXPECT_FALSE(fs::exists(path("outside/new.tex")));
  EXPECT_NE(write(path("G/l/zendri-should-not-exist"), "x", true), nullptr);
  // Here the link is the last component, so it is replaced by a regular file. Writing through it
  // would have left "replaced" in outside/secret, which the next line rules out.
  EXPECT_EQ(write(itemPath(path("G/secret")), "replaced", true), nullptr);
  EXPECT_EQ(test::readFile(path("outside/secret")), "secret");
  EXPECT_FALSE(fs::is_symlink(path("G/secret")));
  EXPECT_EQ(test::readFile(path("G/secret")), "replaced");
  EXPECT_NE(_fileSystem->createDirectoryAtPath(hxc::String(itemPath(path("G/out/made")))), nullptr);
  EXPECT_FALSE(fs::exists(path("outside/made")));

  // Removing a link removes the link, never its target; a removal through a link is refused.
  auto link = makeFileSystemItem(hxc::String(itemPath(path("G/out"))), "shared");
  // The same split holds for removal: a link as the last component is acted on itself, while a
  // link further up the path causes a refusal.
  EXPECT_EQ(_fileSystem->removeItem(link), nullptr);
  EXPECT_FALSE(fs::exists(path("G/out")));
  EXPECT_TRUE(fs::exists(path("outside/secret")));
  // Puts the link back, because the remaining checks need a path that runs through it.
  fs::create_directory_symlink(path("outside"), path("G/out"));
  EXPECT_NE(_fileSystem->removeItem(makeFileSystemItem(hxc::String(itemPath(path("G/out/secret"))), "shared")), nullptr);
  EXPECT_TRUE(fs::exists(path("outside/secret")));

  // A move into the grant goes through the checked operations too.
  FileSystem::Error moved;
  auto local = std::make_shared<LocalFileSystem>();
  // Mounted at "/" as well, so the same item path names the same disk file under either file
  // system and just the id differs.
  ASSERT_EQ(local->init("local", "Local Disk", "/", ""), nullptr);
  _fileSystem->moveItem(makeFileSystemItem(hxc::String(itemPath(path("G2/x"))), "local"), local,
                        hxc::String(itemPath(path("G/out/x"))), [&](FileSystem::Error error) { moved = error; });
  EXPECT_NE(moved, nullptr);
  EXPECT_FALSE(fs::exists(path("outside/x")));
  // A refused move must also leave the source where it was.
  EXPECT_TRUE(fs::exists(path("G2/x")));
  // Nor can the local file system's rename take a source through a link out of the grant.
  EXPECT_EQ(_fileSystem->localDiskPathForItem(makeFileSystemItem(hxc::String(itemPath(path("G/out/secret"))), "shared"))
                .length(),
            0u);
  // The reverse direction: the local file system does the moving and the shared one owns the
  // source. The target lies outside the grant, so a success would carry the secret out.
  local->moveItem(makeFileSystemItem(hxc::String(itemPath(path("G/out/secret"))), "shared"), _fileSystem,
                  hxc::String(itemPath(path("G2/taken"))), [&](FileSystem::Error error) { moved = error; });
  EXPECT_NE(moved, nullptr);
  EXPECT_TRUE(fs::exists(path("outside/secret")));
  EXPECT_FALSE(fs::exists(path("G2/taken")));
  EXPECT_EQ(count(), 0);
}

TEST_F(LocalSharedFileSystemTest, RegistrationRecordsAndUnregistering) {
  fs::create_directories(path("H"));
  test::writeFile(path("file.tex"), "f");
  ASSERT_EQ(grant(_cache, path("H")).second, nullptr);
  ASSERT_EQ(grant(_cache, path("file.tex")).second, nullptr);
  auto const records = _fileSystem->registeredURLs();
  // Three records: G from SetUp, then H and file.tex. They come in the order of granting, which
  // the indexes below rely on; type is 0 for the folder and 1 for the file.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].path.getStdString(), path("G"));
  EXPECT_EQ(records[0].type, 0);
  EXPECT_EQ(records[2].path.getStdString(), path("file.tex"));
  EXPECT_EQ(records[2].type, 1);
  EXPECT_EQ(records[0].fileSystemMount.getStdString(), "/");
  EXPECT_EQ(records[0].relativePath().getStdString(), itemPath(path("G")));

  // A granted file is read and rewritten in place of itself.
  EXPECT_EQ(write(itemPath(path("file.tex")), "rewritten", true), nullptr);
  EXPECT_EQ(read(path("file.tex")).first, "rewritten");
  // A granted file has a count of its own, so count(), which asks about G, would not show an
  // access left behind here.
  EXPECT_EQ(_cache->accessCountForURL(urlOf(path("file.tex"))), 0);

  LocalSharedFileSystem::URL child;
  // G/sub is covered by the grant on G but was not granted itself. Unregistering wants the path of
  // a registered record, and a refusal must not notify observers.
  child.path = hxc::String(path("G/sub"));
  int notified = 0;
  auto token = LocalSharedFileSystem::urlRegistrationObservable()->addObserverBlock([&](hxc::String value) {
    EXPECT_EQ(value.length(), 0u);
    ++notified;
  });
  EXPECT_EQ(text(LocalSharedFileSystem::unregisterSecurityScopedURL(child, _cache)),
            "We can only unregister URL initially registered.");
  EXPECT_EQ(notified, 0);
  // This is H, the second grant. The file system then reports two records without being
  // initialised again.
  EXPECT_EQ(LocalSharedFileSystem::unregisterSecurityScopedURL(records[1], _cache), nullptr);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(_fileSystem->registeredURLs().size(), 2u);

  std::vector<hxc::String> const excluded = {hxc::String("/")};
  // The records are mounted at "/", so excluding "/" leaves nothing even when "/" is what was
  // asked for. The next call excludes nothing but names a location without records.
  EXPECT_TRUE(_fileSystem->registeredURLsMatchingCriteria("/", excluded).empty());
  EXPECT_TRUE(_fileSystem->registeredURLsMatchingCriteria("relative", {}).empty());

  auto docs = std::make_shared<LocalSharedFileSystem>();
  EXPECT_EQ(text(docs->init("shared", "t", "d", "docs", {}, nullptr, _cache)),
            "Local shared file system may only be mounted within the designated base directory '/'.");
}

TEST_F(LocalSharedFileSystemTest, TheWatcherFollowsGrantsAndRemovals) {
  fs::create_directories(path("W"));
  // The form of the path decides what happens for an ungranted folder. The absolute disk path
  // gives an error and no watcher, while the item path used below gives a watcher that stays idle
  // until a grant arrives.
  auto [watcher, error] = _fileSystem->watcherForFolderAtPath(hxc::String(path("W")));
  // Not covered by a grant: implied by nothing, so no item.
  EXPECT_EQ(watcher, nullptr);
  EXPECT_NE(text(error).find("Failed to discern an item out of the path on this file system."), std::string::npos);

  auto [inner, innerError] = _fileSystem->watcherForFolderAtPath(hxc::String(itemPath(path("W"))));
  ASSERT_EQ(innerError, nullptr) << text(innerError);
  // The cast is needed to reach isWatching, which belongs to the concrete watcher.
  auto const typed = std::static_pointer_cast<LocalSharedFileSystemFolderWatcher>(inner);
  EXPECT_FALSE(typed->isWatching());
  int fired = 0;
  auto token = inner->observable()->addObserverBlock([&] { ++fired; });

  // Granted: watching, one access held, no notification for that.
  ASSERT_EQ(grant(_cache, path("W")).second, nullptr);
  // Nothing is called on the watcher and the main loop is not run in between: the grant itself has
  // started it by the time grant returns.
  EXPECT_TRUE(typed->isWatching());
  EXPECT_EQ(_cache->accessCountForURL(urlOf(path("W"))), 1);
  EXPECT_EQ(fired, 0);
  test::writeFile(path("W/added.tex"), "x");
  // Changes on disk are reported through the main loop, so it has to be run until the block fires.
  // The condition is "more than zero" because one write may cause several notifications.
  EXPECT_TRUE(test::runMainLoopUntil([&] { return fired > 0; }));

  // Another grant changes nothing for it.
  int const before = fired;
  fs::create_directories(path("V"));
  ASSERT_EQ(grant(_cache, path("V")).second, nullptr);
  EXPECT_EQ(fired, before);
  EXPECT_TRUE(typed->isWatching());

  // Removed: idle, access given back, one notification.
  LocalSharedFileSystem::URL record;
  // The path is the one field filled in, and it is enough to find the grant.
  record.path = hxc::String(path("W"));
  EXPECT_EQ(LocalSharedFileSystem::unregisterSecurityScopedURL(record, _cache), nullptr);
  EXPECT_FALSE(typed->isWatching());
  // Exactly one more, and already there when unregistering returns, without running the main loop.
  EXPECT_EQ(fired, before + 1);
  EXPECT_EQ(_cache->accessCountForURL(urlOf(path("W"))), 0);

  // Watching a granted folder from the start holds its access until the watcher goes.
  {
    // The inner block ends the life of the watcher. If something else still held it, the count
    // checked after the block would stay at 1.
    auto [granted, grantedError] = _fileSystem->watcherForFolderAtPath(hxc::String(itemPath(path("G/sub"))));
    ASSERT_EQ(grantedError, nullptr);
    EXPECT_EQ(count(), 1);
  }
  EXPECT_EQ(count(), 0);

  // A folder that is not there yet: no watching, and no access left behind.
  auto [missing, missingError] = _fileSystem->watcherForFolderAtPath(hxc::String(itemPath(path("G/later"))));
  ASSERT_EQ(missingError, nullptr);
  // A missing folder is not an error for the caller: a watcher is returned all the same, and
  // isWatching is what shows that it is idle.
  EXPECT_FALSE(std::static_pointer_cast<LocalSharedFileSystemFolderWatcher>(missing)->isWatching());
  EXPECT_EQ(count(), 0);

  // A folder inside the grant that is a link out is never watched.
  fs::create_directory_symlink("/etc", path("G/l"));
  auto [linked, linkedError] = _fileSystem->watcherForFolderAtPath(hxc::String(itemPath(path("G/l"))));
  // As with the missing folder, the link gives no error, so the idle state and the zero count are
  // what prove that it was not followed.
  ASSERT_EQ(linkedError, nullptr);
  EXPECT_FALSE(std::static_pointer_cast<LocalSharedFileSystemFolderWatcher>(linked)->isWatching());
  EXPECT_EQ(count(), 0);
}

} // namespace
} // namespace zd
