// The bookmark stand-in and the bookmark cache: bookmark records (stale, missing, replaced by a
// link), lookups by whole components with ".." and NUL refused (nested and alike grants too),
// the real-path check against escapes, counted access, and the cache file: a second process
// reading it, unplugged locations kept, stale bookmarks renewed, unreadable files moved aside,
// failed writes reported, and the migration of the databases folder.
#include "core/filesystems/LocalSharedFileSystemCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>
#include <string>

#include "common/core/JSONFiles.h"
#include "common/core/JSONObject.h"
#include "core/filesystems/CloudFileSystemDatabases.h"
#include "core/filesystems/LocalSharedFileSystem.h"
#include "tests/common/system/ChildProcessRole.h"
#include "tests/core/filesystems/SharedLocationTestSupport.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::grant;
using test::openCache;
using test::text;
using test::urlOf;

// The granted folders and the cache file share one scratch folder per test. Opening cacheFile()
// again within a test therefore acts like a new start of the program on the same stored records.
class LocalSharedFileSystemCacheTest : public ::testing::Test {
protected:
  std::string path(std::string const& name) const { return _scratch.path(name); }
  std::string cacheFile() const { return path("db/LocalSharedFileSystemCache.json"); }

  test::ScratchFolder _scratch;
};

TEST_F(LocalSharedFileSystemCacheTest, BookmarksResolveGoStaleAndRefuseWhatTheyCannotVouchFor) {
  fs::create_directories(path("G"));
  auto [data, error] = sandbox::bookmarkDataForURL(urlOf(path("G")), sandbox::kBookmarkCreationWithSecurityScope);
  ASSERT_EQ(error, nullptr) << text(error);
  // The result carries a URL, an error and a stale flag. Staleness is not an error: the bookmark
  // still leads to a usable path but should be renewed.
  sandbox::ResolvedBookmark resolved = sandbox::resolveBookmarkData(data, 0);
  ASSERT_EQ(resolved.error, nullptr);
  EXPECT_EQ(resolved.url->path().getStdString(), path("G"));
  EXPECT_FALSE(resolved.stale);

  // Another folder in its place: stale, same path.
  fs::rename(path("G"), path("G-old"));
  // The old folder was renamed and not deleted, so it keeps its inode and the new folder cannot
  // receive the same number. The path matches while the identity differs, which is what makes the
  // bookmark stale.
  fs::create_directories(path("G"));
  resolved = sandbox::resolveBookmarkData(data, 0);
  ASSERT_EQ(resolved.error, nullptr);
  EXPECT_TRUE(resolved.stale);

  // A link in its place, a file in its place, nothing in its place, garbage.
  fs::remove(path("G"));
  // The link leads to a real folder, so a check that followed it would find the expected kind. The
  // item at the path has to be examined as a link. Removing it later takes away the link and
  // leaves /etc alone.
  fs::create_directory_symlink("/etc", path("G"));
  EXPECT_NE(text(sandbox::resolveBookmarkData(data, 0).error).find("replaced by an item of another kind"),
            std::string::npos);
  fs::remove(path("G"));
  test::writeFile(path("G"), "x");
  EXPECT_NE(text(sandbox::resolveBookmarkData(data, 0).error).find("replaced by an item of another kind"),
            std::string::npos);
  fs::remove(path("G"));
  EXPECT_NE(text(sandbox::resolveBookmarkData(data, 0).error).find("does not exist"), std::string::npos);
  EXPECT_EQ(text(sandbox::resolveBookmarkData(std::make_shared<hxc::Data>("nonsense", 8), 0).error),
            "The bookmark data is not in a recognised format.");

  fs::create_directory_symlink("/etc", path("link"));
  EXPECT_EQ(text(sandbox::bookmarkDataForURL(urlOf(path("link")), 0).second),
            "Cannot make bookmark data of a symbolic link: " + path("link"));
  // The error text names the ".." component, so the path is refused for its form and not because
  // the folder it leads to is missing.
  EXPECT_NE(text(sandbox::bookmarkDataForURL(urlOf(path("G-old/../etc")), 0).second).find("'..'"), std::string::npos);
  EXPECT_EQ(text(sandbox::bookmarkDataForURL(nullptr, 0).second), "Cannot make bookmark data of a nil URL.");
}

TEST_F(LocalSharedFileSystemCacheTest, LookupsGoByWholeComponentsAndRefuseClimbingOut) {
  fs::create_directories(path("G/sub"));
  fs::create_directories(path("G2"));
  auto cache = openCache(cacheFile());
  auto [virtualPath, error] = grant(cache, path("G"));
  ASSERT_EQ(error, nullptr) << text(error);
  EXPECT_EQ(virtualPath.getStdString(), path("G"));

  // When the path is the granted location itself, rootURL stays null. For a path beneath a grant
  // it holds the location that covers it, as the next lookup shows.
  auto lookup = cache->registeredURLForVirtualPath(hxc::String(path("G")));
  ASSERT_EQ(lookup.error, nullptr);
  EXPECT_EQ(lookup.rootURL, nullptr);
  // The lookup works on the text of the path: "G/./sub//a.tex" is folded to "G/sub/a.tex", and
  // a.tex does not have to exist on disk.
  lookup = cache->registeredURLForVirtualPath(hxc::String(path("G/./sub//a.tex")));
  ASSERT_EQ(lookup.error, nullptr) << text(lookup.error);
  EXPECT_EQ(lookup.url->path().getStdString(), path("G/sub/a.tex"));
  EXPECT_EQ(lookup.rootURL->path().getStdString(), path("G"));
  lookup = cache->registeredURLForLocalDiskPath(hxc::String(path("G/sub")));
  ASSERT_EQ(lookup.error, nullptr);
  EXPECT_EQ(lookup.virtualPath.getStdString(), path("G/sub"));

  struct Row {
    std::string path;
    std::string message;
  };
  std::string nul = path("G/a");
  // The path ends in "/a", so this index is the slash before the last letter, and the text becomes
  // "G", NUL, "a". Code that stopped at the NUL would see the granted folder itself and accept the
  // path.
  nul[nul.size() - 2] = '\0';
  // Paths with ".." are refused as such, before the question of a grant comes up, so they get
  // another message than paths without a grant. G2 and Gx begin with the letter of the granted
  // folder but are other components, so G does not cover them.
  std::vector<Row> const refused = {
      {path("G/../G2"), "Path is not acceptable: " + path("G/../G2")},
      {path("G/sub/../../etc"), "Path is not acceptable: " + path("G/sub/../../etc")},
      {path("G2"), "URL not registered."},
      {path("G2/a.tex"), "URL not registered."},
      {path("Gx"), "URL not registered."},
      {"", "Path is blank."},
  };
  for (auto const& row : refused) {
    EXPECT_EQ(text(cache->registeredURLForVirtualPath(hxc::String(row.path)).error), row.message) << row.path;
    EXPECT_EQ(text(cache->registeredURLForLocalDiskPath(hxc::String(row.path)).error), row.message) << row.path;
  }
  // The length is passed along because a constructor that takes a C string would end the text at
  // the NUL and the case would be lost.
  EXPECT_NE(cache->registeredURLForVirtualPath(hxc::String(nul.data(), nul.size())).error, nullptr);
}

// Nested grants and grants whose names begin alike: the outer location covers the paths inside
// the inner one (but for the inner one's own path in the virtual-path lookup), a name is never
// taken for the beginning of a longer one, and removing or granting a location again is seen
// by the next lookup. Text whose UTF-8 form is not exact (U+FFFD, a lone surrogate) is matched
// all the same.
TEST_F(LocalSharedFileSystemCacheTest, NestedAndAlikeGrantsAreMatchedByWholeComponentsOutermostFirst) {
  // The three bytes are the valid UTF-8 form of U+FFFD. Decoders also put that character in for
  // bad input, so its presence alone does not say that a name was damaged.
  std::string const odd = "d\xEF\xBF\xBD";
  // The names are chosen for their sort order. "-" comes before "/" in ASCII, so in plain text
  // order a/b-c falls between a/b and a/b/c, and the paths inside a/b do not directly follow a/b.
  for (auto const* folder : {"a/b/c", "a/bc", "a/b-c"}) {
    fs::create_directories(path(folder));
  }
  fs::create_directories(path("a/" + odd));
  auto cache = openCache(cacheFile());
  // The inner a/b/c is granted before the outer a/b, so a result that depended on the order of
  // granting would show in the rows below.
  for (auto const& folder : {path("a/b/c"), path("a/b"), path("a/bc"), path("a/b-c"), path("a/" + odd)}) {
    ASSERT_EQ(grant(cache, folder).second, nullptr) << folder;
  }
  struct Row {
    std::string path;
    std::string root; // "" when the path is a location itself, "-" when nothing covers it
    std::string url;  // of the lookup by virtual path
  };
  // Both a/b and a/b/c cover a/b/c/x.tex, and the outer one is reported. The path a/b/c is a
  // location of its own, so it has no root. The name a/bcd begins like a/bc but is another
  // component, and a is merely a parent of the grants, so neither is covered. Doubled slashes, "."
  // and a trailing slash make no difference.
  std::vector<Row> const rows = {
      {path("a/b"), "", path("a/b")},
      {path("a/b/x.tex"), path("a/b"), path("a/b/x.tex")},
      {path("a/bc"), "", path("a/bc")},
      {path("a/bc/x.tex"), path("a/bc"), path("a/bc/x.tex")},
      {path("a/b-c/x.tex"), path("a/b-c"), path("a/b-c/x.tex")},
      {path("a/bcd/x.tex"), "-", ""},
      {path("a/b/c"), "", path("a/b/c")},
      {path("a/b/c/x.tex"), path("a/b"), path("a/b/c/x.tex")},
      {path("a/./b//c/x.tex/"), path("a/b"), path("a/b/c/x.tex")},
      {path("a/" + odd + "/x.tex"), path("a/" + odd), path("a/" + odd + "/x.tex")},
      {path("a/b/\xEF\xBF\xBD.tex"), path("a/b"), path("a/b/\xEF\xBF\xBD.tex")},
      {path("a"), "-", ""},
  };
  for (auto const& row : rows) {
    auto const lookup = cache->registeredURLForVirtualPath(hxc::String(row.path));
    if (row.root == "-") {
      EXPECT_EQ(text(lookup.error), "URL not registered.") << row.path;
      continue;
    }
    ASSERT_EQ(lookup.error, nullptr) << row.path << ": " << text(lookup.error);
    EXPECT_EQ(lookup.rootURL ? lookup.rootURL->path().getStdString() : "", row.root) << row.path;
    EXPECT_EQ(lookup.url->path().getStdString(), row.url) << row.path;
  }
  // By local disk path the outer location covers even the inner one's own path.
  auto lookup = cache->registeredURLForLocalDiskPath(hxc::String(path("a/b/c")));
  ASSERT_EQ(lookup.error, nullptr);
  EXPECT_EQ(lookup.rootURL->path().getStdString(), path("a/b"));
  // No outer grant covers a/bc, so the same kind of lookup reports it as a location of its own,
  // with a null root.
  lookup = cache->registeredURLForLocalDiskPath(hxc::String(path("a/bc")));
  ASSERT_EQ(lookup.error, nullptr);
  EXPECT_EQ(lookup.rootURL, nullptr);
  EXPECT_EQ(lookup.virtualPath.getStdString(), path("a/bc"));

  // A lone surrogate has no UTF-8 form of its own.
  std::u32string surrogate;
  for (char c : path("a/bc/")) {
    // Each byte becomes one code point, which is right for ASCII paths. The step through unsigned
    // char keeps a byte above 127 from turning into a huge value where char is signed.
    surrogate += static_cast<char32_t>(static_cast<unsigned char>(c));
  }
  surrogate += char32_t(0xD800);
  hxc::String unusual;
  unusual.loadStorageFromUTF32(surrogate.data(), surrogate.size());
  lookup = cache->registeredURLForVirtualPath(unusual);
  ASSERT_EQ(lookup.error, nullptr);
  EXPECT_EQ(lookup.rootURL->path().getStdString(), path("a/bc"));
  // Compares the strings themselves and not their UTF-8 forms, since the conversion has no exact
  // form for the surrogate and could make different strings look alike.
  EXPECT_TRUE(lookup.url->path() == unusual);

  // Without the outer location the inner one covers its paths; granted again, the outer does.
  ASSERT_EQ(cache->unregisterURL(urlOf(path("a/b"))), nullptr);
  lookup = cache->registeredURLForVirtualPath(hxc::String(path("a/b/c/x.tex")));
  ASSERT_EQ(lookup.error, nullptr);
  EXPECT_EQ(lookup.rootURL->path().getStdString(), path("a/b/c"));
  // The inner grant covers a/b/c and what lies beneath it, so its sibling x.tex is left without
  // cover once a/b is given up.
  EXPECT_EQ(text(cache->registeredURLForVirtualPath(hxc::String(path("a/b/x.tex"))).error), "URL not registered.");
  EXPECT_EQ(text(cache->registeredURLForLocalDiskPath(hxc::String(path("a/b/x.tex"))).error), "URL not registered.");
  ASSERT_EQ(grant(cache, path("a/b")).second, nullptr);
  lookup = cache->registeredURLForLocalDiskPath(hxc::String(path("a/b/c/x.tex")));
  ASSERT_EQ(lookup.error, nullptr);
  EXPECT_EQ(lookup.rootURL->path().getStdString(), path("a/b"));

  // A Dropbox item lies in a folder named by the Base64 form of its Dropbox path ("/Docs/Thesis",
  // "/Docs/Thesis/a.tex"); its paths are matched decoded, the others' as they are.
  std::string const provider = path("com.getdropbox.dropbox.fileprovider");
  fs::create_directories(provider + "/L0RvY3MvVGhlc2lz/Thesis");
  auto const [dropboxPath, dropboxError] = grant(cache, provider + "/L0RvY3MvVGhlc2lz/Thesis");
  ASSERT_EQ(dropboxError, nullptr) << text(dropboxError);
  // The virtual path replaces the encoded folder and the item's name with the decoded path, so the
  // two components after the provider folder become "/Docs/Thesis".
  EXPECT_EQ(dropboxPath.getStdString(), provider + "/Docs/Thesis");
  // On disk this file lies in a different encoded folder from the granted one, so the plain paths
  // share no grant. Decoded, it is provider/Docs/Thesis/a.tex, which lies beneath the granted
  // provider/Docs/Thesis.
  lookup = cache->registeredURLForLocalDiskPath(hxc::String(provider + "/L0RvY3MvVGhlc2lzL2EudGV4/a.tex"));
  ASSERT_EQ(lookup.error, nullptr) << text(lookup.error);
  EXPECT_EQ(lookup.virtualPath.getStdString(), provider + "/Docs/Thesis/a.tex");
  EXPECT_EQ(lookup.rootURL->path().getStdString(), provider + "/L0RvY3MvVGhlc2lz/Thesis");
  lookup = cache->registeredURLForLocalDiskPath(hxc::String(provider + "/L0RvY3MvVGhlc2lz/Thesis"));
  ASSERT_EQ(lookup.error, nullptr) << text(lookup.error);
  EXPECT_EQ(lookup.rootURL, nullptr);
  EXPECT_EQ(lookup.virtualPath.getStdString(), provider + "/Docs/Thesis");
  // The same encoded folder name outside the provider folder is an ordinary name and stays in the
  // virtual path unchanged.
  lookup = cache->registeredURLForLocalDiskPath(hxc::String(path("a/bc/L0RvY3MvVGhlc2lzL2EudGV4/a.tex")));
  ASSERT_EQ(lookup.error, nullptr) << text(lookup.error);
  EXPECT_EQ(lookup.virtualPath.getStdString(), path("a/bc/L0RvY3MvVGhlc2lzL2EudGV4/a.tex"));
  // A path whose penultimate component does not decode is matched as it is.
  lookup = cache->registeredURLForLocalDiskPath(hxc::String(provider + "/Docs/Thesis/a.tex"));
  ASSERT_EQ(lookup.error, nullptr) << text(lookup.error);
  EXPECT_EQ(lookup.rootURL->path().getStdString(), provider + "/L0RvY3MvVGhlc2lz/Thesis");
  // The grant covers Docs/Thesis and not its parent, so a file directly in Docs finds no location.
  EXPECT_EQ(text(cache->registeredURLForLocalDiskPath(hxc::String(provider + "/Docs/a.tex")).error),
            "URL not registered.");
}

TEST_F(LocalSharedFileSystemCacheTest, RealPathsMustStayInsideTheGrant) {
  fs::create_directories(path("G/sub"));
  fs::create_directories(path("outside"));
  test::writeFile(path("outside/secret"), "s");
  fs::create_directory_symlink("/etc", path("G/etc"));
  fs::create_directory_symlink(path("outside"), path("G/out"));
  fs::create_symlink(path("outside/secret"), path("G/secret"));
  fs::create_directory_symlink(path("G/sub"), path("G/inner"));
  fs::create_symlink("missing-target", path("G/dangling"));
  std::string const root = path("G");
  // The folders on the way are resolved in either mode, and followFinalLink decides about the last
  // component alone. Followed, G/secret ends in outside/ and is refused. Not followed, the link
  // itself is judged by where it lies, in G, and is allowed. G/etc/passwd fails both ways because
  // its folder already leads out.
  struct Row {
    std::string target;
    bool followFinalLink;
    bool inside;
  };
  std::vector<Row> const rows = {
      {path("G/sub/a.tex"), true, true},
      {path("G/new/deeper/a.tex"), true, true},  // missing folders inside
      {path("G/inner/a.tex"), true, true},       // a link that stays inside
      {path("G/../outside/secret"), true, false},
      {path("G/etc"), true, false},
      {path("G/etc/passwd"), true, false},
      {path("G/etc/passwd"), false, false},     // its folder is outside
      {path("G/out/new.tex"), false, false},
      {path("G/secret"), true, false},
      {path("G/secret"), false, true},          // the link itself lies inside
      {path("G/dangling/x"), false, false},     // not walked past a link that leads nowhere
      {path("G"), true, true},
  };
  for (auto const& row : rows) {
    FileSystem::Error const error =
        LocalSharedFileSystemCache::checkRealPathInsideGrant(hxc::String(row.target), hxc::String(root), row.followFinalLink);
    EXPECT_EQ(error == nullptr, row.inside) << row.target << " follow=" << row.followFinalLink << ": " << text(error);
  }
}

TEST_F(LocalSharedFileSystemCacheTest, AccessIsCountedPerLocation) {
  fs::create_directories(path("G/sub"));
  auto cache = openCache(cacheFile());
  ASSERT_EQ(grant(cache, path("G")).second, nullptr);
  // The counts are read before the first start and compared as differences, so starts and stops
  // from earlier in the process do not matter.
  uint64_t const starts = sandbox::accessStartCount();
  uint64_t const stops = sandbox::accessStopCount();
  // Both URLs belong to the grant of G, so its count rises to 2. The sandbox is asked once, when
  // the count leaves 0.
  EXPECT_TRUE(cache->startAccessingURL(urlOf(path("G/sub/a.tex"))));
  EXPECT_TRUE(cache->startAccessingURL(urlOf(path("G"))));
  EXPECT_EQ(cache->accessCountForURL(urlOf(path("G"))), 2);
  EXPECT_EQ(sandbox::accessStartCount(), starts + 1);
  // The stops use another URL inside the grant than the starts did, because the count belongs to
  // the location. The first stop goes from 2 to 1 and leaves access open, and the second reaches 0
  // and closes it.
  cache->stopAccessingURL(urlOf(path("G/sub")));
  EXPECT_EQ(sandbox::accessStopCount(), stops);
  cache->stopAccessingURL(urlOf(path("G/sub")));
  EXPECT_EQ(sandbox::accessStopCount(), stops + 1);
  EXPECT_EQ(cache->accessCountForURL(urlOf(path("G"))), 0);

  hxc::test::CerrCapture capture;
  // One stop too many is logged and ignored. The count stays at 0, since a negative count would
  // swallow the next start.
  cache->stopAccessingURL(urlOf(path("G")));
  EXPECT_NE(capture.text().find("Attempt to stop accessing URL when reference count is 0: "), std::string::npos);
  EXPECT_EQ(cache->accessCountForURL(urlOf(path("G"))), 0);
  EXPECT_FALSE(cache->startAccessingURL(urlOf(path("elsewhere"))));
  EXPECT_NE(capture.text().find("Cannot start URL Access: Failed to lookup URL '"), std::string::npos);
}

TEST(LocalSharedFileSystemCacheThreads, CountsStayBalancedUnderConcurrentStartsAndStops) {
  test::ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path("G/sub"));
  auto cache = openCache(scratch.path("cache.json"));
  ASSERT_EQ(grant(cache, scratch.path("G")).second, nullptr);
  // The threads report failures through an atomic counter, and the expectations are checked in the
  // main thread after the joins.
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  // Four threads make 200 start and stop pairs each, 800 in all. Even threads use a file beneath
  // the grant and odd ones the grant itself, so both spellings work on the same count.
  for (int t = 0; t < 4; ++t) {
    // The loop variable is captured by value because it changes while the threads run. The rest is
    // captured by reference and stays valid, since the threads are joined before the test returns.
    threads.emplace_back([&, t] {
      auto const url = urlOf(scratch.path(t % 2 == 0 ? "G/sub/a.tex" : "G"));
      for (int i = 0; i < 200; ++i) {
        if (!cache->startAccessingURL(url)) {
          ++failures;
          // A start that failed added nothing to the count, so it must not be followed by a stop,
          // or the final balance would be off for another reason.
          continue;
        }
        (void)cache->registeredURLForVirtualPath(hxc::String(scratch.path("G/sub")));
        cache->stopAccessingURL(url);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(cache->accessCountForURL(urlOf(scratch.path("G"))), 0);
}

// The second process: opens the cache file of the argument and reports what it holds.
int readCacheRole(std::string const& argument) {
  auto cache = std::make_shared<LocalSharedFileSystemCache>();
  // init returns an error, so a non-null result, which counts as true here, means that it failed.
  if (cache->init(hxc::String(argument.substr(0, argument.find('|'))))) {
    return 10;
  }
  std::string const expected = argument.substr(argument.find('|') + 1);
  auto const records = cache->allCachedURLs();
  if (records.size() != 1 || records[0]->virtualPath.getStdString() != expected || records[0]->unavailable) {
    return 11;
  }
  auto const lookup = cache->registeredURLForVirtualPath(hxc::String(expected + "/main.tex"));
  return lookup.error == nullptr && lookup.url->path().getStdString() == expected + "/main.tex" ? 0 : 12;
}
// Makes the function known under the name that the test below passes to runChildRole, so the two
// strings have to match.
HXC_TEST_CHILD_ROLE_REGISTER("shared-cache-reader", readCacheRole);

TEST_F(LocalSharedFileSystemCacheTest, TheCacheFileSurvivesIntoAnotherProcess) {
  fs::create_directories(path("G"));
  auto cache = openCache(cacheFile());
  ASSERT_EQ(grant(cache, path("G")).second, nullptr);
  // The cache in this process is still open while the child reads the file, so the record has to
  // be on disk by the time grant returns, not when the cache is closed.
  auto const outcome = hxc::test::runChildRole("shared-cache-reader", cacheFile() + "|" + path("G"));
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exitCode, 0);

  // The file's record, as written.
  auto [tree, error] = hxc::parseJsonFromPath(hxc::String(cacheFile()));
  ASSERT_EQ(error, nullptr);
  auto urls = hxc::JSONSerialisable::objectForKey(tree, hxc::String("urls"), error);
  ASSERT_EQ(static_cast<hxc::JSONArray*>(urls.get())->elements.size(), 1u);
  auto const element = static_cast<hxc::JSONArray*>(urls.get())->elements[0];
  EXPECT_EQ(hxc::JSONSerialisable::stringForKey(element, hxc::String("physical_path"), error).getStdString(), path("G"));
}

TEST_F(LocalSharedFileSystemCacheTest, UnpluggedLocationsAreKeptAndComeBack) {
  fs::create_directories(path("disk/G"));
  fs::create_directories(path("H"));
  {
    // The block ends the life of this cache before the folder moves away, so the next one has to
    // learn of the grant from the file.
    auto cache = openCache(cacheFile());
    ASSERT_EQ(grant(cache, path("disk/G")).second, nullptr);
  }
  fs::rename(path("disk"), path("unplugged"));
  {
    hxc::test::CerrCapture capture;
    auto cache = openCache(cacheFile());
    auto const records = cache->allCachedURLs();
    ASSERT_EQ(records.size(), 1u);
    // unavailable holds the reason as an error and is null for a location that can be reached. The
    // record itself stays in the list, so the grant is not lost while the disk is away.
    EXPECT_NE(records[0]->unavailable, nullptr);
    EXPECT_NE(capture.text().find("keeping the unavailable location"), std::string::npos);
    EXPECT_NE(text(cache->registeredURLForVirtualPath(hxc::String(path("disk/G/a.tex"))).error)
                  .find("Location is unavailable: " + path("disk/G")),
              std::string::npos);
    // A kept record does not give access: starting is refused while the location cannot be
    // reached.
    EXPECT_FALSE(cache->startAccessingURL(urlOf(path("disk/G"))));
    // A write for another grant keeps the unplugged one in the file.
    ASSERT_EQ(grant(cache, path("H")).second, nullptr);
    // Both grants are listed with their state, so a caller can show the unplugged one as
    // unavailable.
    auto const listed = LocalSharedFileSystem::allRegisteredURLs(cache);
    ASSERT_EQ(listed.size(), 2u);
    for (auto const& record : listed) {
      EXPECT_EQ(record.available, record.path.getStdString() == path("H")) << record.path.getStdString();
    }
  }
  fs::rename(path("unplugged"), path("disk"));
  // Availability is worked out again when the file is opened, so a new cache finds the returned
  // folder usable without another grant.
  auto cache = openCache(cacheFile());
  auto const records = cache->allCachedURLs();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->unavailable, nullptr);
  EXPECT_EQ(records[1]->unavailable, nullptr);
  EXPECT_EQ(cache->registeredURLForVirtualPath(hxc::String(path("disk/G/a.tex"))).error, nullptr);

  // An unplugged location can still be given up.
  fs::rename(path("disk"), path("unplugged"));
  auto again = openCache(cacheFile());
  // The record is made by hand with nothing but a path, so giving up a location must work without
  // resolving a folder that is not there.
  LocalSharedFileSystem::URL record;
  record.path = hxc::String(path("disk/G"));
  EXPECT_EQ(LocalSharedFileSystem::unregisterSecurityScopedURL(record, again), nullptr);
  // Opens the file once more to show that the removal was written and not just done in memory. The
  // grant of H is the one that remains.
  EXPECT_EQ(openCache(cacheFile())->allCachedURLs().size(), 1u);
}

TEST_F(LocalSharedFileSystemCacheTest, StaleBookmarksAreRenewedAtStartUp) {
  fs::create_directories(path("G"));
  {
    auto cache = openCache(cacheFile());
    ASSERT_EQ(grant(cache, path("G")).second, nullptr);
  }
  std::string const before = test::readFile(cacheFile());
  // Another folder in its place (the old one kept meanwhile, so the inode differs).
  fs::rename(path("G"), path("G-old"));
  fs::create_directories(path("G"));
  auto cache = openCache(cacheFile());
  ASSERT_EQ(cache->allCachedURLs().size(), 1u);
  EXPECT_EQ(cache->allCachedURLs()[0]->unavailable, nullptr);
  // Nothing was granted or removed since the file was last read, so a changed file shows that
  // opening the cache wrote the renewed bookmark by itself.
  std::string const after = test::readFile(cacheFile());
  EXPECT_NE(before, after);
  // The renewed bookmark resolves fresh.
  auto const data = cache->allCachedURLs()[0]->bookmarkData;
  EXPECT_FALSE(sandbox::resolveBookmarkData(data, 0).stale);
}

TEST_F(LocalSharedFileSystemCacheTest, UnreadableCacheFilesAreMovedAsideAndTheCacheStartsEmpty) {
  // The contents fail at three stages: text that is not JSON, JSON without "urls", and "urls" that
  // is not an array. Each round has a scratch folder of its own, so the count of files moved aside
  // starts at 0.
  for (std::string const& content : {std::string("not json"), std::string("{\"other\": 1}"),
                                     std::string("{\"urls\": 7}")}) {
    test::ScratchFolder scratch;
    std::string const file = scratch.path("cache.json");
    test::writeFile(file, content);
    hxc::test::CerrCapture capture;
    auto cache = openCache(file);
    EXPECT_TRUE(cache->allCachedURLs().empty()) << content;
    // The file is gone under its old name, so opening does not put an empty cache in its place.
    EXPECT_FALSE(fs::exists(file)) << content;
    int aside = 0;
    for (auto const& entry : fs::directory_iterator(scratch.root())) {
      // The name goes on after this prefix, so the test looks at the beginning of the name and
      // then checks that the old contents were kept byte for byte.
      if (entry.path().filename().string().rfind("cache.json.corrupt-", 0) == 0) {
        ++aside;
        EXPECT_EQ(test::readFile(entry.path().string()), content);
      }
    }
    EXPECT_EQ(aside, 1) << content;
  }
}

TEST_F(LocalSharedFileSystemCacheTest, AFailedWriteIsReportedAndNothingIsKept) {
  fs::create_directories(path("G"));
  fs::create_directories(path("H"));
  auto cache = openCache(cacheFile());
  ASSERT_EQ(grant(cache, path("G")).second, nullptr);
  std::string const before = test::readFile(cacheFile());
  // A folder where the file's replacement must go: the rename over it fails.
  fs::remove(cacheFile());
  // The cache file's name now belongs to a folder that is not empty, and a file cannot be renamed
  // over a folder, so each later attempt to save fails.
  fs::create_directories(cacheFile() + "/blocker");
  auto [virtualPath, error] = grant(cache, path("H"));
  EXPECT_NE(text(error).find("Failed to register url '" + path("H") + "': Failed to write the shared-location cache"),
            std::string::npos)
      << text(error);
  // The list in memory has to agree with what could be saved: H is not added after its failed
  // write, and G stays registered after the failed attempt to remove it.
  EXPECT_EQ(cache->allCachedURLs().size(), 1u);
  EXPECT_NE(cache->unregisterURL(urlOf(path("G"))), nullptr);
  EXPECT_EQ(cache->allCachedURLs().size(), 1u);
}

TEST_F(LocalSharedFileSystemCacheTest, TheOldDatabasesFolderGoesOnlyWhenEmpty) {
  std::string const support = path("support");
  fs::create_directories(support + "/LocalCloudReplicas");
  test::writeFile(support + "/LocalCloudReplicas/db.json", "{}");
  // The new folder does not exist yet, so the old one's contents are carried over, and the path
  // returned is that of the new folder.
  EXPECT_EQ(prepareCloudFileSystemInternalDatabaseDirectory(hxc::String(support)).getStdString(),
            support + "/CloudFileSystemDatabases");
  EXPECT_TRUE(fs::exists(support + "/CloudFileSystemDatabases/db.json"));  // moved
  // The old folder appears again while the new one exists. Its file is left where it is and a
  // message is logged, so nothing in it is lost or mixed into the new folder.
  fs::create_directories(support + "/LocalCloudReplicas");
  test::writeFile(support + "/LocalCloudReplicas/other.json", "{}");
  {
    hxc::test::CerrCapture capture;
    (void)prepareCloudFileSystemInternalDatabaseDirectory(hxc::String(support));
    EXPECT_NE(capture.text().find("it is not empty"), std::string::npos);
  }
  EXPECT_TRUE(fs::exists(support + "/LocalCloudReplicas/other.json"));  // kept
  fs::remove(support + "/LocalCloudReplicas/other.json");
  (void)prepareCloudFileSystemInternalDatabaseDirectory(hxc::String(support));
  // Once its last file is gone, the next call removes the old folder.
  EXPECT_FALSE(fs::exists(support + "/LocalCloudReplicas"));
}

TEST_F(LocalSharedFileSystemCacheTest, TheProcessWideCacheLivesInTheDatabasesFolder) {
  std::string const file = LocalSharedFileSystemCache::cachePath().getStdString();
  EXPECT_EQ(file, cloudFileSystemInternalDatabaseDirectory().getStdString() + "/LocalSharedFileSystemCache.json");
  EXPECT_NE(file.find("/CloudFileSystemDatabases/"), std::string::npos);
  auto const cache = LocalSharedFileSystemCache::globalCache();
  ASSERT_NE(cache, nullptr);
  // Compares the pointers, so both calls have to return the same object. Separate caches on one
  // file would not see each other's grants or access counts.
  EXPECT_EQ(cache, LocalSharedFileSystemCache::globalCache());
  EXPECT_EQ(cache->filePath().getStdString(), file);
  EXPECT_EQ(LocalSharedFileSystem::urlRegistrationObservable(), LocalSharedFileSystem::urlRegistrationObservable());
}

TEST_F(LocalSharedFileSystemCacheTest, RegistrationChecksTheLocationAndKeepsTheFirstRecord) {
  fs::create_directories(path("G"));
  auto cache = openCache(cacheFile());
  EXPECT_EQ(text(LocalSharedFileSystem::registerSecurityScopedURLData(nullptr, cache).second), "URL data is nil.");
  // The bookmark is made while the folder exists, and the folder is then removed. Registering must
  // therefore resolve the bookmark again and cannot rely on its having been valid when it was
  // made.
  auto [data, error] = LocalSharedFileSystem::createBookmarkDataForURL(urlOf(path("G")));
  ASSERT_EQ(error, nullptr);
  fs::remove(path("G"));
  EXPECT_NE(text(LocalSharedFileSystem::registerSecurityScopedURLData(data, cache).second).find("does not exist"),
            std::string::npos);
  fs::create_directories(path("G"));
  ASSERT_EQ(grant(cache, path("G")).second, nullptr);
  int64_t const linked = cache->allCachedURLs()[0]->linkDate;
  // The trailing slash is folded away, so "G/" finds the existing record. Granting it again
  // succeeds and keeps the first link date.
  auto [again, againError] = grant(cache, path("G/"));
  EXPECT_EQ(againError, nullptr);
  EXPECT_EQ(again.getStdString(), path("G"));
  EXPECT_EQ(cache->allCachedURLs()[0]->linkDate, linked);
  EXPECT_EQ(text(cache->unregisterURL(urlOf(path("H")))),
            "Cannot unregister a URL that has not been previously registered.");
  EXPECT_EQ(cache->unregisterURL(urlOf(path("G"))), nullptr);
  EXPECT_TRUE(openCache(cacheFile())->allCachedURLs().empty());
}

} // namespace
} // namespace zd
