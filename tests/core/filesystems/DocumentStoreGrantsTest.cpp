// Grants kept by a document store (the document portal in a Flatpak sandbox), over an in-memory
// store: a location under the store's mount is bookmarked by its document id and host path, found
// again by a host path inside it, read back from the cache file through the store, unavailable
// (and kept) once the store no longer grants it, and withdrawn from the store when the last
// record holding it is removed. Records that would lead out of the mount are refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/sandbox/DocumentStore.h"
#include "platform/sandbox/SecurityScopedBookmarks.h"
#include "tests/core/filesystems/SharedLocationTestSupport.h"

namespace zd {
namespace {

namespace fs = std::filesystem;
using test::grant;
using test::openCache;
using test::text;
using test::urlOf;

class MemoryDocumentStore final : public sandbox::DocumentStore {
public:
  explicit MemoryDocumentStore(std::string mount) : mount(std::move(mount)) {}
  hxc::String mountPoint() override { return hxc::String(mount); }
  std::pair<std::map<hxc::String, hxc::String>, Error> hostPaths(std::vector<hxc::String> const& ids) override {
    std::map<hxc::String, hxc::String> found;
    if (unreachable) {
      return {found, hxc::makeError("The store does not answer.")};
    }
    for (auto const& id : ids) {
      auto const it = hosts.find(id.getStdString());
      if (it != hosts.end()) {
        found[id] = hxc::String(it->second);
      }
    }
    return {found, nullptr};
  }
  Error revoke(hxc::String const& id) override {
    revoked.push_back(id.getStdString());
    return hosts.erase(id.getStdString()) == 1 ? nullptr : hxc::makeError("No such document.");
  }

  std::string mount;
  std::map<std::string, std::string> hosts;
  std::vector<std::string> revoked;
  bool unreachable = false;
};

class DocumentStoreGrants : public ::testing::Test {
protected:
  void SetUp() override {
    store = std::make_shared<MemoryDocumentStore>(path("doc"));
    sandbox::setDocumentStore(store);
  }
  void TearDown() override { sandbox::setDocumentStore(nullptr); }
  std::string path(std::string const& name) const { return _scratch.path(name); }

  // The store shows the host folder as "<mount>/<id>/<name>".
  std::string expose(std::string const& id, std::string const& host) {
    std::string const shown = path("doc/" + id + "/" + fs::path(host).filename().string());
    fs::create_directories(shown);
    store->hosts[id] = host;
    return shown;
  }

  std::shared_ptr<MemoryDocumentStore> store;
  test::ScratchFolder _scratch;
};

TEST_F(DocumentStoreGrants, AGrantIsKeptByItsDocumentFoundByHostPathAndReadBackThroughTheStore) {
  std::string const shown = expose("a1", "/home/ann/papers");
  fs::create_directories(shown + "/thesis");
  auto cache = openCache(path("db/grants.json"));
  auto const [virtualPath, error] = grant(cache, shown);
  ASSERT_EQ(error, nullptr) << text(error);

  sandbox::BookmarkRecord record;
  ASSERT_TRUE(sandbox::decodeBookmarkData(cache->allCachedURLs().front()->bookmarkData, record));
  EXPECT_TRUE(record.document);
  EXPECT_EQ(record.documentId.getStdString(), "a1");
  EXPECT_EQ(record.hostPath.getStdString(), "/home/ann/papers");
  EXPECT_EQ(record.path.getStdString(), shown);

  // A host path inside the grant, by whole components only.
  EXPECT_EQ(cache->grantedPathForHostPath("/home/ann/papers").getStdString(), shown);
  EXPECT_EQ(cache->grantedPathForHostPath("/home/ann/papers/thesis/main.tex").getStdString(), shown + "/thesis/main.tex");
  EXPECT_EQ(cache->grantedPathForHostPath("/home/ann/papers-old/x.tex").getStdString(), "");
  EXPECT_EQ(cache->grantedPathForHostPath("/home/ann/papers/../secret").getStdString(), "");
  EXPECT_EQ(sandbox::hostPathOf(hxc::String(shown + "/thesis")).getStdString(), "/home/ann/papers/thesis");

  // The next start reads the file back and asks the store.
  auto again = openCache(path("db/grants.json"));
  ASSERT_EQ(again->allCachedURLs().size(), 1u);
  EXPECT_FALSE(again->allCachedURLs().front()->unavailable);
  EXPECT_EQ(again->grantedPathForHostPath("/home/ann/papers/thesis").getStdString(), shown + "/thesis");

  // The store no longer grants it (revoked outside the program), or cannot be asked: the
  // location is kept, unavailable, and holds no host path.
  for (bool const unreachable : {true, false}) {
    SCOPED_TRACE(unreachable ? "unreachable" : "revoked");
    store->unreachable = unreachable;
    if (!unreachable) {
      store->hosts.clear();
    }
    auto later = openCache(path("db/grants.json"));
    ASSERT_EQ(later->allCachedURLs().size(), 1u);
    EXPECT_TRUE(later->allCachedURLs().front()->unavailable);
    EXPECT_EQ(later->grantedPathForHostPath("/home/ann/papers/thesis").getStdString(), "");
  }
}

TEST_F(DocumentStoreGrants, RemovingTheLastRecordOfADocumentWithdrawsItFromTheStore) {
  std::string const shown = expose("b2", "/home/ann/books");
  fs::create_directories(shown + "/one");
  auto cache = openCache(path("db/grants.json"));
  ASSERT_EQ(grant(cache, shown).second, nullptr);
  ASSERT_EQ(grant(cache, shown + "/one").second, nullptr);
  ASSERT_EQ(cache->allCachedURLs().size(), 2u);

  // The inner record goes: the outer one still holds the document.
  ASSERT_EQ(cache->unregisterURL(urlOf(shown + "/one")), nullptr);
  EXPECT_TRUE(store->revoked.empty());
  ASSERT_EQ(cache->unregisterURL(urlOf(shown)), nullptr);
  EXPECT_EQ(store->revoked, std::vector<std::string>{"b2"});
  EXPECT_TRUE(store->hosts.empty());
  EXPECT_TRUE(cache->allCachedURLs().empty());
}

TEST_F(DocumentStoreGrants, RecordsThatWouldLeadOutOfTheMountAreRefused) {
  auto record = [](std::string const& id, std::string const& relative) {
    std::string bytes("ZDPORTALDOC1", 13);
    bytes.push_back(2);
    for (std::string const* text : {&id, &relative, &id}) {
      uint32_t const size = static_cast<uint32_t>(text->size());
      for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<char>((size >> shift) & 0xff));
      }
      bytes += *text;
    }
    return std::make_shared<hxc::Data>(bytes.data(), bytes.size());
  };
  sandbox::BookmarkRecord decoded;
  ASSERT_TRUE(sandbox::decodeBookmarkData(record("c3", "papers"), decoded));
  EXPECT_EQ(decoded.path.getStdString(), path("doc/c3/papers"));
  struct Case {
    char const* id;
    char const* relative;
  } const refused[] = {{"..", "papers"}, {"c3/..", "papers"}, {"c3", "../../etc"}, {"c3", "/etc"}, {"", "papers"},
                       {"c3", ""}};
  for (auto const& c : refused) {
    SCOPED_TRACE(std::string(c.id) + " " + c.relative);
    EXPECT_FALSE(sandbox::decodeBookmarkData(record(c.id, c.relative), decoded));
  }
}

} // namespace
} // namespace zd
