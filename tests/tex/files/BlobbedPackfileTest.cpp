// Tests of the packed TeX tree: path and prefix handling, the search orders of indices and blob
// stores, the blobs still to download, garbage collection and change notification, over real
// blob stores and index databases in a temporary folder.
#include "tex/files/BlobbedPackfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "common/core/Data.h"
#include "common/platform/MainLoop.h"
#include "common/system/FSBlobDB.h"
#include "common/system/SqliteBlobDB.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/files/PackTreeTestSupport.h"
#include "tex/files/BlobbedPackfileIndex.h"

namespace {

using hxt::BlobbedPackfile;
using hxt::BlobbedPackfileIndex;
using hxt::test::dataOf;
using hxt::test::hashOf;
using hxt::test::textOf;
using Rows = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A packfile over a folder blob store (mutable), an SQLite blob store and an index (built in),
// all in a private temporary folder. The packfile is released, and its detached threads waited
// for, before the folder goes.
// (The application's mutable store is a folder store; the SQLite one can stand in where a test
// stores hundreds of blobs, since the folder store flushes each blob to the disk.)
struct Packfile {
  // Opens the two stores, then the built-in index, and only then the packfile that is given all
  // three. A failed init is recorded as a test failure without ending the constructor, so later
  // expectations of the same test may fail as a consequence.
  explicit Packfile(Rows const& builtInRows, char const* prefix = "/hxtpackfile/", bool sqliteMutableStore = false) {
    if (sqliteMutableStore) {
      auto store = std::make_shared<hxc::SqliteBlobDB>();
      EXPECT_EQ(store->init(home.path("mutable.db")), nullptr);
      mutableStore = store;
    } else {
      auto store = std::make_shared<hxc::FSBlobDB>();
      EXPECT_EQ(store->init(hxc::String(home.path("Blobs"))), nullptr);
      mutableStore = store;
    }
    builtInStore = std::make_shared<hxc::SqliteBlobDB>();
    EXPECT_EQ(builtInStore->init(home.path("packinblob.db")), nullptr);
    builtInIndex = index("packinindex.db", builtInRows);
    packfile = std::make_shared<BlobbedPackfile>();
    EXPECT_EQ(packfile->init(mutableStore, builtInStore, builtInIndex, hxc::String(prefix)), nullptr);
  }

  // The weak pointer is taken before the reset because it alone can tell when the last owner is
  // gone: a detached thread that still holds the packfile keeps it from expiring. The members are
  // destroyed only after this body, so the stores and the folder outlast that wait.
  ~Packfile() {
    std::weak_ptr<BlobbedPackfile> weak = packfile;
    packfile.reset();
    EXPECT_TRUE(hxt::test::waitUntilReleased(weak));
  }

  // Writes the rows to a new database file and opens it as an index. The fixture takes
  // "packinindex.db" for the built-in index, so tests pass other names for their bundles.
  std::shared_ptr<BlobbedPackfileIndex> index(std::string const& name, Rows const& rows) {
    hxt::test::writeIndex(home.path(name), rows);
    auto made = std::make_shared<BlobbedPackfileIndex>();
    EXPECT_EQ(made->init(hxc::String(home.path(name))), nullptr);
    return made;
  }

  // Puts blobs straight into one store, past the packfile's own insertBlobs, so that a test
  // decides which store holds what.
  static void store(hxc::BlobDB& target, std::vector<std::string> const& blobs) {
    std::vector<std::shared_ptr<hxc::Data>> data;
    for (auto const& bytes : blobs) {
      data.push_back(dataOf(bytes));
    }
    std::set<hxc::String> stored;
    target.insertBlobs(data, stored);
    // The result is a set of hashes, so the sizes agree only if the blobs differ from each other:
    // passing the same text twice would give one hash for two blobs and fail here. The assertion
    // leaves this helper only, not the calling test.
    ASSERT_EQ(stored.size(), blobs.size());
  }

  std::string read(std::string const& path) {
    auto result = packfile->readFileAtPath(hxc::String(path));
    EXPECT_EQ(result.cachePolicy, hxt::EDataCachePolicy::Recent) << path;
    return result.file ? textOf(result.file->readAll()) : "<none>";
  }

  // Declared first and therefore destroyed last: the stores and the index below keep their files
  // in this folder.
  hxc::test::TestHomeFolder home;
  std::shared_ptr<hxc::BlobDB> mutableStore;
  std::shared_ptr<hxc::SqliteBlobDB> builtInStore;
  std::shared_ptr<BlobbedPackfileIndex> builtInIndex;
  std::shared_ptr<BlobbedPackfile> packfile;
};

TEST(BlobbedPackfile, ServesAPathWithOrWithoutThePrefixFromTheSameRow) {
  // Both spellings must behave alike, as the packfile adds the missing final slash: "/hxtpackfile"
  // is reported as "/hxtpackfile/".
  for (char const* prefix : {"/hxtpackfile/", "/hxtpackfile"}) {
    Packfile tree({{"tex/article.cls", hashOf("\\documentclass")}}, prefix);
    Packfile::store(*tree.builtInStore, {"\\documentclass"});
    EXPECT_EQ(tree.packfile->prefix(), "/hxtpackfile/");
    EXPECT_EQ(tree.read("/hxtpackfile/tex/article.cls"), "\\documentclass");
    EXPECT_EQ(tree.read("tex/article.cls"), "\\documentclass");
    EXPECT_EQ(tree.read("/hxtpackfile/tex/missing.cls"), "<none>");
    // Another absolute path is not searched by its tail, although "tex/article.cls" is a row of
    // the index.
    EXPECT_EQ(tree.read("/elsewhere/tex/article.cls"), "<none>");

    auto metadata = tree.packfile->metadataAtPath("/hxtpackfile/tex/article.cls");
    ASSERT_TRUE(metadata);
    EXPECT_EQ(metadata->modificationDate, 0);
    EXPECT_EQ(metadata->creationDate, 0);
    // The C++ literal's double backslash is one character, so the blob is 1 + 13 = 14 bytes long.
    // Here the size is the real one, while both dates are reported as 0.
    EXPECT_EQ(metadata->size, 14u);
    EXPECT_EQ(tree.packfile->metadataAtPath("/hxtpackfile/tex/missing.cls"), nullptr);
    // The tree takes no writes, not even for a path it serves, and restores no callback files.
    EXPECT_EQ(tree.packfile->writeFileForPath("/hxtpackfile/tex/article.cls", true), nullptr);
    EXPECT_EQ(tree.packfile->providerForId(hxt::ProxyCallbackFileRestorationId("tex/article.cls", "x", 0)), nullptr);
  }
}

TEST(BlobbedPackfile, AsksBundleIndicesFirstAndGoesOnWhenABlobIsMissing) {
  // A well-formed hash whose blob is in neither store, so a row with it is found but cannot be
  // served.
  std::string const missing = hashOf("never stored");
  Packfile tree({{"tex/both.sty", hashOf("built-in both")},
                 {"tex/fallback.sty", hashOf("built-in fallback")},
                 {"tex/malformed.sty", hashOf("built-in malformed")}});
  Packfile::store(*tree.builtInStore, {"built-in both", "built-in fallback", "built-in malformed"});
  // Bundle blobs live in the mutable store and built-in ones in the built-in store, with different
  // texts, so the text read back tells which index answered.
  Packfile::store(*tree.mutableStore, {"bundle both", "second bundle"});
  // The shortened hash is cut from that of "bundle both", whose blob is stored. A lookup that
  // accepted a partial hash would thus return that text instead of the built-in one.
  auto first = tree.index("A.db", {{"tex/both.sty", hashOf("bundle both")},
                                   {"tex/later.sty", missing},
                                   {"tex/fallback.sty", missing},
                                   {"tex/malformed.sty", hashOf("bundle both").substr(0, 39)}});
  auto second = tree.index("B.db", {{"tex/later.sty", hashOf("second bundle")}});
  // The order of this list is the search order. For "tex/later.sty", A names a missing blob, so B
  // is asked and gives "second bundle".
  tree.packfile->updateIndices({{first, "A"}, {second, "B"}});

  struct Case {
    char const* path;
    char const* bytes;
  };
  Case const cases[] = {
      {"tex/both.sty", "bundle both"},             // a bundle wins over the built-in index
      {"tex/later.sty", "second bundle"},          // blob missing: the next bundle index is asked
      {"tex/fallback.sty", "built-in fallback"},   // ... and the built-in index last
      {"tex/malformed.sty", "built-in malformed"}, // a 39-character hash is no hash
  };
  for (auto const& c : cases) {
    EXPECT_EQ(tree.read(std::string("/hxtpackfile/") + c.path), c.bytes) << c.path;
  }
}

TEST(BlobbedPackfile, RequiredHashesAreBundleBlobsThatNoStoreHolds) {
  // This row's blob is held by no store until the end of the test, where it shows that built-in
  // rows are looked up afresh.
  Packfile tree({{"tex/builtin-missing.sty", hashOf("not shipped")}});
  Packfile::store(*tree.mutableStore, {"downloaded"});
  Packfile::store(*tree.builtInStore, {"shipped"});
  auto bundle = tree.index("A.db", {{"tex/a.sty", hashOf("downloaded")},
                                    {"tex/b.sty", hashOf("shipped")},
                                    {"tex/c.sty", hashOf("awaited")}});
  tree.packfile->updateIndices({{bundle, "AAAA"}});
  EXPECT_EQ(tree.packfile->containedIndexHashes(), std::set<std::string>({"AAAA"}));
  // The built-in index's missing blob is not the bundle manager's to download.
  EXPECT_EQ(tree.packfile->requiredBlobHashes(), std::set<std::string>({hashOf("awaited")}));
  EXPECT_EQ(tree.read("/hxtpackfile/tex/c.sty"), "<none>");

  std::atomic<int> notifications{0};
  auto token = tree.packfile->contentUpdateObservable()->addObserverBlock([&] { ++notifications; });
  std::set<hxc::String> stored;
  // Goes through the packfile rather than the store, as this is the call that must announce the
  // change to observers.
  tree.packfile->insertBlobs({dataOf("awaited")}, stored);
  EXPECT_EQ(stored, std::set<hxc::String>({hxc::String(hashOf("awaited"))}));
  EXPECT_TRUE(tree.packfile->requiredBlobHashes().empty());
  EXPECT_EQ(tree.read("/hxtpackfile/tex/c.sty"), "awaited");
  // The observer is called from another thread, so the count has to be waited for.
  EXPECT_TRUE(hxt::test::waitFor([&] { return notifications.load() == 1; }));

  tree.packfile->updateIndices({});
  EXPECT_TRUE(tree.packfile->containedIndexHashes().empty());
  EXPECT_TRUE(tree.packfile->requiredBlobHashes().empty());
  // With the bundle gone no index names this path any more, so the earlier download of its blob
  // does not help.
  EXPECT_EQ(tree.read("/hxtpackfile/tex/a.sty"), "<none>");
  // Stored directly, with no index update: the built-in row alone is enough to find the blob once
  // it exists.
  Packfile::store(*tree.builtInStore, {"not shipped"});
  EXPECT_EQ(tree.read("/hxtpackfile/tex/builtin-missing.sty"), "not shipped");
}

// The counts run as follows: 12 unnamed blobs, "named" and the empty blob make 14, and the awaited
// one makes 15. Steps of at most 5 then leave 10, 5 and finally 3.
TEST(BlobbedPackfile, CollectionWaitsForAwaitedBlobsThenDeletesUnnamedOnesInSteps) {
  Packfile tree({});
  std::vector<std::string> unnamed;
  for (int i = 0; i < 12; ++i) {
    unnamed.push_back("unnamed " + std::to_string(i));
  }
  Packfile::store(*tree.mutableStore, unnamed);
  Packfile::store(*tree.mutableStore, {"named", ""});
  auto bundle = tree.index("A.db", {{"tex/named.sty", hashOf("named")}, {"tex/awaited.sty", hashOf("awaited")}});
  tree.packfile->updateIndices({{bundle, "A"}});
  std::size_t const before = tree.mutableStore->allHashes().size();

  // False means that no further step is needed now. It is the answer both when collection may not
  // start and when it has finished.
  EXPECT_FALSE(tree.packfile->backgroundGcTick(5));
  EXPECT_EQ(tree.mutableStore->allHashes().size(), before) << "nothing goes while a download is pending";

  std::set<hxc::String> stored;
  tree.packfile->insertBlobs({dataOf("awaited")}, stored);
  // The set sorts the hashes as text, which gives the order of deletion. Index 4 is then the last
  // blob of the first step and index 5 the first that survives it.
  std::set<std::string> sortedUnnamed;
  for (auto const& bytes : unnamed) {
    sortedUnnamed.insert(hashOf(bytes));
  }
  std::vector<std::string> const ascending(sortedUnnamed.begin(), sortedUnnamed.end());
  EXPECT_TRUE(tree.packfile->backgroundGcTick(5));
  auto const afterFirst = tree.mutableStore->allHashes();
  // The 5 smallest hashes went first.
  EXPECT_EQ(afterFirst.count(ascending[4]), 0u);
  EXPECT_EQ(afterFirst.count(ascending[5]), 1u);
  EXPECT_EQ(afterFirst.size(), before + 1 - 5);
  EXPECT_TRUE(tree.packfile->backgroundGcTick(5));
  // 12 - 5 - 5 leaves 2, fewer than the limit of 5, so this step deletes them and also reports the
  // end.
  EXPECT_FALSE(tree.packfile->backgroundGcTick(5)) << "the last 2 went";
  // The empty blob stays although no index names it.
  EXPECT_EQ(tree.mutableStore->allHashes(),
            std::set<std::string>({hashOf("named"), hashOf("awaited"), hxc::BlobDB::emptyBlobHash()}));
  EXPECT_FALSE(tree.packfile->backgroundGcTick(5)) << "nothing left to collect";
}

TEST(BlobbedPackfile, BackgroundCollectionRemovesEveryUnnamedBlobInStepsOf500) {
  Packfile tree({}, "/hxtpackfile/", true);
  std::vector<std::string> unnamed;
  for (int i = 0; i < 600; ++i) {
    unnamed.push_back("loose " + std::to_string(i));
  }
  Packfile::store(*tree.mutableStore, unnamed);
  Packfile::store(*tree.mutableStore, {"kept"});
  // The index has to be installed before the collection starts, since its row is all that keeps
  // "kept" from being deleted with the loose blobs.
  tree.packfile->updateIndices({{tree.index("A.db", {{"tex/kept.sty", hashOf("kept")}}), "A"}});
  std::atomic<int> notifications{0};
  auto token = tree.packfile->contentUpdateObservable()->addObserverBlock([&] { ++notifications; });

  tree.packfile->backgroundGarbageCollect();
  tree.packfile->backgroundGarbageCollect(); // ignored while the first runs
  // Collection runs on its own thread, so the test watches the store. The count is 2 and not 1
  // because the empty blob is kept beside the named one.
  EXPECT_TRUE(hxt::test::waitFor([&] { return tree.mutableStore->allHashes().size() == 2; }));
  // One notification per step that removed blobs: 500, then 100.
  EXPECT_TRUE(hxt::test::waitFor([&] { return notifications.load() == 2; })) << notifications.load();
  EXPECT_EQ(tree.read("/hxtpackfile/tex/kept.sty"), "kept");
}

TEST(BlobbedPackfile, AnnouncementsOfTheBuiltInIndexAndStoreReachItsObservers) {
  // Both flags are declared outside the block below, so they outlive the observer that writes
  // them. Leaving the block also waits for the packfile's threads before the last check.
  std::atomic<int> notifications{0};
  std::atomic<bool> onMainThread{true};
  {
    Packfile tree({{"tex/a.sty", hashOf("a")}});
    auto token = tree.packfile->contentUpdateObservable()->addObserverBlock([&] {
      // Starts true and can only turn false, which takes one call from a thread other than the
      // main one.
      onMainThread = onMainThread && hxc::MainLoop::isMainThread();
      ++notifications;
    });
    // Both set-ups queued one announcement on the application queue; the packfile passes each
    // on from a thread of its own, which does not wake the main loop: run it in short turns.
    EXPECT_TRUE(hxt::test::waitFor([&] {
      (void)hxc::MainLoop::shared().runUntil([&] { return notifications.load() == 2; }, std::chrono::milliseconds(10));
      return notifications.load() == 2;
    }));
  }
  EXPECT_FALSE(onMainThread.load()) << "observers run on a fresh thread";
}

} // namespace
