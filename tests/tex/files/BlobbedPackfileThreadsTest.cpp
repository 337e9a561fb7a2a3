// The packed TeX tree under concurrent use: two readers (one through a file-system proxy, whose
// cache the tree's notifications reset) and a writer that stores blobs, installs indices and
// starts garbage collection, whose collection and notification threads are detached.
#include "tex/files/BlobbedPackfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Data.h"
#include "common/system/FSBlobDB.h"
#include "common/system/SqliteBlobDB.h"
#include "tests/common/system/TestHomeFolder.h"
#include "tests/tex/files/PackTreeTestSupport.h"
#include "tex/files/BlobbedPackfileIndex.h"
#include "tex/files/FileSystemProxy.h"

namespace {

using hxt::test::dataOf;
using hxt::test::hashOf;
using hxt::test::textOf;

std::shared_ptr<hxt::BlobbedPackfileIndex> makeIndex(std::string const& path,
                                                     std::vector<std::pair<std::string, std::optional<std::string>>> const& rows) {
  hxt::test::writeIndex(path, rows);
  auto index = std::make_shared<hxt::BlobbedPackfileIndex>();
  EXPECT_EQ(index->init(hxc::String(path)), nullptr);
  return index;
}

TEST(BlobbedPackfileThreads, ReadersSeeWholeFilesWhileAWriterStoresInstallsAndCollects) {
  hxc::test::TestHomeFolder home;
  constexpr int kRounds = 20;
  auto mutableStore = std::make_shared<hxc::FSBlobDB>();
  ASSERT_EQ(mutableStore->init(hxc::String(home.path("Blobs"))), nullptr);
  auto builtInStore = std::make_shared<hxc::SqliteBlobDB>();
  ASSERT_EQ(builtInStore->init(home.path("packinblob.db")), nullptr);
  std::set<hxc::String> stored;
  builtInStore->insertBlobs({dataOf("built-in base")}, stored);
  auto builtInIndex = makeIndex(home.path("packinindex.db"), {{"tex/base.sty", hashOf("built-in base")}});

  // The bundle indices of every round, made up front: each names its round's file and base.sty.
  std::vector<std::shared_ptr<hxt::BlobbedPackfileIndex>> bundles;
  for (int round = 0; round < kRounds; ++round) {
    std::string const bytes = "round " + std::to_string(round);
    bundles.push_back(makeIndex(home.path("bundle" + std::to_string(round) + ".db"),
                                {{"tex/round.sty", hashOf(bytes)}, {"tex/base.sty", hashOf("bundle base")}}));
  }

  auto packfile = std::make_shared<hxt::BlobbedPackfile>();
  ASSERT_EQ(packfile->init(mutableStore, builtInStore, builtInIndex, "/hxtpackfile/"), nullptr);
  std::weak_ptr<hxt::BlobbedPackfile> weakPackfile = packfile;
  auto proxy = std::make_shared<hxt::FileSystemProxy>();
  ASSERT_EQ(proxy->init({packfile}), nullptr);
  std::atomic<int> notifications{0};
  std::atomic<int> cacheResets{0};
  auto packfileToken = packfile->contentUpdateObservable()->addObserverBlock([&] { ++notifications; });
  auto proxyToken = proxy->cacheResetObservable()->addObserverBlock([&] { ++cacheResets; });

  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  auto expectWhole = [&](std::string const& text) {
    bool const whole = text == "<null>" || text == "built-in base" || text == "bundle base" ||
                       text.rfind("round ", 0) == 0;
    if (!whole) {
      ++badReads;
    }
  };
  std::thread directReader([&] {
    while (!done) {
      auto result = packfile->readFileAtPath("/hxtpackfile/tex/base.sty");
      expectWhole(result.file ? textOf(result.file->readAll()) : "<null>");
      auto round = packfile->readFileAtPath("/hxtpackfile/tex/round.sty");
      expectWhole(round.file ? textOf(round.file->readAll()) : "<null>");
      (void)packfile->metadataAtPath("tex/round.sty");
      (void)packfile->requiredBlobHashes();
    }
  });
  std::thread proxyReader([&] {
    while (!done) {
      expectWhole(textOf(proxy->contentsAtPath("/hxtpackfile/tex/base.sty")));
      expectWhole(textOf(proxy->contentsAtPath("/hxtpackfile/tex/round.sty")));
      (void)proxy->fileExistsAtPath("/hxtpackfile/tex/round.sty");
    }
  });

  for (int round = 0; round < kRounds; ++round) {
    packfile->updateIndices({{bundles[round], "B" + std::to_string(round)}});
    std::set<hxc::String> hashes;
    packfile->insertBlobs({dataOf("round " + std::to_string(round)), dataOf("bundle base")}, hashes);
    // Earlier rounds' blobs are now unnamed: the collection removes them behind the readers.
    packfile->backgroundGarbageCollect();
  }
  ASSERT_TRUE(hxt::test::waitFor([&] { return mutableStore->allHashes().size() == 3; }))
      << "only this round's two blobs and the empty blob stay";
  done = true;
  directReader.join();
  proxyReader.join();

  EXPECT_EQ(badReads.load(), 0);
  // The last notifications may still be on their way (each waits for the proxy's mutex): wait
  // until no collection or notification thread holds the packfile, beyond this test and the proxy.
  ASSERT_TRUE(hxt::test::waitFor([&] { return packfile.use_count() == 2; }));
  EXPECT_EQ(textOf(proxy->contentsAtPath("/hxtpackfile/tex/round.sty")), "round " + std::to_string(kRounds - 1));
  EXPECT_GE(notifications.load(), kRounds);
  proxy.reset();
  packfile.reset();
  EXPECT_TRUE(hxt::test::waitUntilReleased(weakPackfile));
  EXPECT_GT(cacheResets.load(), 0);
}

} // namespace
