/*
 * Checks what a FileSystemProxyCache keeps, evicts and replaces, writing with cacheData and
 * reading back with dataForKey. The lookup gives a pair of data and a found flag, so a path
 * recorded as having no data (null, true) differs from a path that is not recorded (null, false).
 * The number given at construction limits the Recent entries only. Each case or test builds a
 * cache of its own, so no entry carries over.
 */
#include "tex/files/FileSystemProxyCache.h"

#include <gtest/gtest.h>

#include <string>

#include "common/core/Creation.h"

namespace hxt {
namespace {

std::shared_ptr<hxc::Data> bytes(std::string const& text) {
  return std::make_shared<hxc::Data>(text.data(), text.size());
}

TEST(FileSystemProxyCache, RecordsEachPolicyAsItSays) {
  struct Case {
    EDataCachePolicy policy;
    bool withData;
    bool found;
  } const cases[] = {
      {EDataCachePolicy::NoCache, true, false},
      {EDataCachePolicy::NoCache, false, false},
      {EDataCachePolicy::Permanent, true, true},
      {EDataCachePolicy::Permanent, false, true}, // recorded as absent
      {EDataCachePolicy::Recent, true, true},
      {EDataCachePolicy::Recent, false, true},
      {EDataCachePolicy(7), true, false},
  };
  for (auto const& c : cases) {
    auto cache = hxc::make<FileSystemProxyCache>(30);
    auto data = c.withData ? bytes("x") : nullptr;
    cache->cacheData(data, "a.sty", c.policy);
    auto [cached, found] = cache->dataForKey("a.sty");
    EXPECT_EQ(found, c.found) << int(c.policy) << c.withData;
    // Compares pointers, not bytes: a hit has to give back the very object that was cached, and a
    // miss gives null.
    EXPECT_EQ(cached, found ? data : nullptr);
    cache->clear();
    EXPECT_FALSE(cache->dataForKey("a.sty").second);
  }
}

TEST(FileSystemProxyCache, EvictsTheLeastRecentlyUsedRecentEntryBeyondTheLimit) {
  auto cache = hxc::make<FileSystemProxyCache>(3);
  // Does not count towards the limit of 3, so a, b and c all fit beside it.
  cache->cacheData(bytes("p"), "permanent", EDataCachePolicy::Permanent);
  for (std::string name : {"a", "b", "c"}) {
    cache->cacheData(bytes(name), name, EDataCachePolicy::Recent);
  }
  EXPECT_TRUE(cache->dataForKey("a").second); // "a" is now more recent than "b"
  cache->cacheData(bytes("d"), "d", EDataCachePolicy::Recent);
  EXPECT_EQ(cache->recentCount(), 3u);
  EXPECT_FALSE(cache->dataForKey("b").second);
  for (char const* kept : {"a", "c", "d", "permanent"}) {
    EXPECT_TRUE(cache->dataForKey(kept).second) << kept;
  }
}

TEST(FileSystemProxyCache, RecachingAPathReplacesItsEarlierKind) {
  // With room for one Recent entry, a leftover stamp for "f" would make "g" the second one and
  // force an eviction.
  auto cache = hxc::make<FileSystemProxyCache>(1);
  cache->cacheData(bytes("old"), "f", EDataCachePolicy::Recent);
  cache->cacheData(bytes("new"), "f", EDataCachePolicy::Permanent);
  cache->cacheData(bytes("g"), "g", EDataCachePolicy::Recent); // would evict a stale "f" stamp
  auto [data, found] = cache->dataForKey("f");
  ASSERT_TRUE(found);
  EXPECT_EQ(*data, *bytes("new"));
  EXPECT_TRUE(cache->dataForKey("g").second);
}

} // namespace
} // namespace hxt
