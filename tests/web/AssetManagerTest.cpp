// Tests of zdw::AssetManager against the loopback asset service: uploads and downloads under
// SHA-512 names, the local cache and its upload area, and the checks that keep bytes that do
// not match their name out of the cache.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "common/core/Data.h"
#include "common/core/JSONObject.h"
#include "common/system/FileUtilities.h"
#include "tests/common/TestSupport.h"
#include "tests/web/LoopbackWebService.h"
#include "tests/web/WebTestSupport.h"
#include "web/AssetManager.h"
#include "web/AssetServerRequest.h"

namespace zdw {
namespace {

using test::LoopbackAssetService;
using test::ServiceKnobs;

// The outcome of one transfer, copied out of the completion. When answered is false the wait ran
// out, which differs from an answer with an error. A code of -1 means no error; downloads fill
// bytes and uploads fill hash.
struct Transfer {
  bool answered = false;
  std::string bytes;
  std::string hash;
  std::string message;
  int code = -1;
};

std::shared_ptr<hxc::Data> dataOf(std::string const& bytes) {
  return std::make_shared<hxc::Data>(bytes.data(), bytes.size());
}

// The size is passed explicitly, so zero bytes inside the data survive. Null data, as a failed
// download may give, becomes an empty text.
std::string textOf(std::shared_ptr<hxc::Data> const& data) {
  return data ? std::string(reinterpret_cast<char const*>(data->ptr()), data->size()) : std::string();
}

// Each test gets its own service, storage folder and manager, so request counts and cache states
// start from nothing.
class AssetManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(service.started());
    // The test's name is part of the folder, which keeps the tests' caches apart.
    root = hxc::String(test::WebTestEnvironment::home() + "/assets-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    manager = makeManager(root);
  }
  // The result is ignored because a test may have removed the folder itself, as InitAndTearDown
  // does.
  void TearDown() override { (void)hxc::deletePath(root); }

  // Takes the storage folder as a parameter so that a test can set a second cache against the same
  // service.
  std::shared_ptr<AssetManager> makeManager(hxc::String const& storage) {
    auto made = std::make_shared<AssetManager>();
    EXPECT_EQ(made->init(hxc::String(service.baseURL()), storage, test::onlineConnectivity()), nullptr);
    return made;
  }

  // Turns the asynchronous download into a blocking call. The completion shares ownership of the
  // promise, so a late answer after the timeout still finds it alive. It may be called just once,
  // since a second set_value throws.
  Transfer fetch(std::shared_ptr<AssetManager> const& from, std::string const& hash) {
    auto promise = std::make_shared<std::promise<Transfer>>();
    from->fileForHash(hxc::String(hash), [promise](std::shared_ptr<hxc::Data> data, AssetManager::DownloadError error) {
      promise->set_value(Transfer{true, textOf(data), "", error ? error->message.getStdString() : "",
                                  error ? static_cast<int>(error->code) : -1});
    });
    // Taking the future after the call is fine even if the completion has already run, because the
    // promise keeps the value.
    auto future = promise->get_future();
    if (future.wait_for(test::kPatience) != std::future_status::ready) {
      return Transfer{};
    }
    return future.get();
  }

  // Works like fetch, but goes through the fixture's own manager; a test with another manager has
  // to call uploadData itself.
  Transfer upload(std::string const& bytes) {
    auto promise = std::make_shared<std::promise<Transfer>>();
    manager->uploadData(dataOf(bytes), [promise](hxc::String hash, AssetManager::UploadError error) {
      promise->set_value(Transfer{true, "", hash.getStdString(), error ? error->message.getStdString() : "",
                                  error ? static_cast<int>(error->code) : -1});
    });
    auto future = promise->get_future();
    if (future.wait_for(test::kPatience) != std::future_status::ready) {
      return Transfer{};
    }
    return future.get();
  }

  // Declared before the manager, so it is destroyed after it: members go in reverse order, and the
  // manager's last reference here is dropped while the service still exists.
  LoopbackAssetService service;
  hxc::String root;
  std::shared_ptr<AssetManager> manager;
};

TEST_F(AssetManagerTest, UploadThenDownloadGivesTheSameBytes) {
  std::string bytes = "\x89PNG\r\n";
  // The cast keeps the low byte, so index 37 gives 259 and is stored as 3. As 7 is odd, 256 steps
  // pass through each byte value, zero included, and any handling of the body as text would show.
  for (int index = 0; index < 5000; ++index) {
    bytes += static_cast<char>(index * 7);
  }
  Transfer const sent = upload(bytes);
  ASSERT_TRUE(sent.answered);
  EXPECT_EQ(sent.message, "");
  // The expected name is computed here from the bytes, not taken from the service's reply.
  EXPECT_EQ(sent.hash, test::sha512Hex(bytes));
  EXPECT_TRUE(AssetManager::isAssetName(hxc::String(sent.hash)));
  auto const requests = service.requests();
  // One upload is one POST with the raw bytes as its body. The hash is not part of the path.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/v1/file");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(requests[0].body, bytes);
  // The parked copy moved into the cache.
  EXPECT_EQ(manager->fileCacheStatusForHash(hxc::String(sent.hash)).status, AssetManager::kCacheStatusCached);
  EXPECT_FALSE(hxc::fileExistsAtPath(manager->unsyncedFilePathInCacheForHash(hxc::String(sent.hash))));

  // Another cache downloads the same bytes.
  hxc::String const otherRoot = root + "-other";
  // The new folder has an empty cache, so the fetch below has to go to the service.
  auto other = makeManager(otherRoot);
  Transfer const received = fetch(other, sent.hash);
  ASSERT_TRUE(received.answered);
  EXPECT_EQ(received.message, "");
  EXPECT_EQ(received.bytes, bytes);
  EXPECT_EQ(service.requests().back().target, "/api/v1/file/" + sent.hash);
  EXPECT_TRUE(other->fileForHashExistsInLocalCache(hxc::String(sent.hash)));
  (void)hxc::deletePath(otherRoot);
}

TEST_F(AssetManagerTest, CachedAssetsAreServedWithoutTheNetwork) {
  std::string const hash = service.store("cached bytes");
  // This first fetch fills the cache. The count is taken after it, so any further request would
  // make the last check fail.
  ASSERT_EQ(fetch(manager, hash).bytes, "cached bytes");
  size_t const sent = service.requests().size();
  Transfer const again = fetch(manager, hash);
  EXPECT_EQ(again.bytes, "cached bytes");
  // An upload of bytes already cached completes at once and sends nothing either.
  EXPECT_EQ(upload("cached bytes").hash, hash);
  EXPECT_EQ(service.requests().size(), sent);
}

// Fault: downloaded bytes were stored under the hash without a look at them.
TEST_F(AssetManagerTest, ACorruptedDownloadIsRefusedAndNotCached) {
  std::string const hash = service.store("the true bytes of an asset");
  ServiceKnobs corrupt;
  corrupt.corruptDownloads = true;
  service.setKnobs(corrupt);
  Transfer const received = fetch(manager, hash);
  ASSERT_TRUE(received.answered);
  // The received bytes are hashed and compared with the requested name before anything is stored.
  EXPECT_EQ(received.message, "Downloaded asset does not match its hash; it was not cached.");
  EXPECT_EQ(received.code, AssetManager::kDownloadErrorRequestFailed);
  EXPECT_EQ(manager->fileCacheStatusForHash(hxc::String(hash)).status, AssetManager::kCacheStatusAbsent);
  // With the knobs back to normal the same hash can be fetched, so a refusal does not block later
  // attempts.
  service.setKnobs(ServiceKnobs());
  EXPECT_EQ(fetch(manager, hash).bytes, "the true bytes of an asset");
}

// Fault: a parked copy damaged after it was written was moved into the cache as the asset.
TEST_F(AssetManagerTest, ADamagedParkedCopyIsNotMovedIntoTheCache) {
  ServiceKnobs down;
  // The failing status ends the upload after the copy was parked, which leaves the copy in the
  // upload area as unsynced.
  down.httpStatus = 503;
  service.setKnobs(down);
  Transfer const failed = upload("parked bytes");
  EXPECT_EQ(failed.code, AssetManager::kUploadErrorRequestFailed);
  std::string const hash = test::sha512Hex("parked bytes");
  hxc::String const parked = manager->unsyncedFilePathInCacheForHash(hxc::String(hash));
  ASSERT_EQ(manager->fileCacheStatusForHash(hxc::String(hash)).status, AssetManager::kCacheStatusUnsynced);
  // The file keeps its path, and so its claimed hash, while its content no longer matches it.
  ASSERT_EQ(hxc::writeStringAtomicallyToPath(hxc::String("damaged"), parked), nullptr);

  service.setKnobs(ServiceKnobs());
  hxc::test::CerrCapture cerr;
  Transfer const retried = upload("parked bytes");
  // The service works again, so the bad hash comes from the parked file. The status then drops
  // from unsynced to absent: the damaged copy is neither cached nor kept.
  EXPECT_EQ(retried.code, AssetManager::kUploadErrorBadHash);
  EXPECT_EQ(retried.hash, "");
  EXPECT_EQ(manager->fileCacheStatusForHash(hxc::String(hash)).status, AssetManager::kCacheStatusAbsent);
  // The next upload parks afresh and succeeds.
  Transfer const third = upload("parked bytes");
  EXPECT_EQ(third.message, "");
  EXPECT_EQ(manager->fileCacheStatusForHash(hxc::String(hash)).status, AssetManager::kCacheStatusCached);
}

TEST_F(AssetManagerTest, ServerFailuresReachTheCompletion) {
  struct Case {
    char const* name;
    ServiceKnobs knobs;
    // Chooses the direction, and the case's name serves as its data: an upload sends the name as
    // bytes, a fetch asks for the hash of the name. Nothing was stored under these hashes, so the
    // first row needs no knob to get its "not found".
    bool upload;
    std::string message;
    int code;
  };
  ServiceKnobs none;
  ServiceKnobs wrongHash;
  wrongHash.wrongUploadHash = true;
  ServiceKnobs dropped;
  dropped.dropConnections = true;
  ServiceKnobs malformed;
  malformed.malformedReplies = true; // a cut reply that names a session key
  // A reply that is not JSON is described by its length alone, 0 bytes for a dropped connection
  // and 41 for the cut one. Its text stays out of the message, so the session key does too.
  Case const cases[] = {
      {"not found", none, false, "Request failed: 0 -- No such asset'notfound'", AssetManager::kDownloadErrorRequestFailed},
      {"wrong hash", wrongHash, true, "Bad hash returned after the asset upload (2).", AssetManager::kUploadErrorBadHash},
      {"dropped", dropped, false,
       "Request failed: 0 -- Failed to parse response into a json object: 0 bytes of text that is not JSON.",
       AssetManager::kDownloadErrorRequestFailed},
      {"malformed", malformed, true,
       "Request failed: 0 -- Failed to parse response into a json object: 41 bytes of text that is not JSON.",
       AssetManager::kUploadErrorRequestFailed},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets the full knobs again, so a fault from the row before does not carry over.
    service.setKnobs(c.knobs);
    hxc::test::CerrCapture cerr;
    Transfer const outcome = c.upload ? upload(c.name) : fetch(manager, test::sha512Hex(c.name));
    ASSERT_TRUE(outcome.answered);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.code, c.code);
    // The hash is empty on each failure, even where the service returned one that did not match.
    EXPECT_EQ(outcome.hash, "");
  }
  // After a refused hash the copy stays parked.
  EXPECT_EQ(manager->fileCacheStatusForHash(hxc::String(test::sha512Hex("wrong hash"))).status,
            AssetManager::kCacheStatusUnsynced);
}

// Fault guarded: a name is joined to the cache folder, so only asset names may be used.
TEST_F(AssetManagerTest, OnlyAssetNamesReachTheCache) {
  std::string const valid = test::sha512Hex("x");
  struct Case {
    std::string hash;
    std::string message;
  };
  // After the blank and the path, each row breaks one rule: 127 characters instead of 128,
  // upper-case letters, and the right length with a slash at the end.
  Case const cases[] = {
      {"", "Hash is blank."},
      {"../../etc/passwd", "Hash is not a valid asset name."},
      {valid.substr(1), "Hash is not a valid asset name."},
      {std::string(128, 'A'), "Hash is not a valid asset name."},
      {valid.substr(0, 127) + "/", "Hash is not a valid asset name."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.hash);
    Transfer const outcome = fetch(manager, c.hash);
    ASSERT_TRUE(outcome.answered);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.code, AssetManager::kDownloadErrorGeneral);
    // None is the status for a text that is no asset name; a proper name without a file gives
    // Absent.
    EXPECT_EQ(manager->fileCacheStatusForHash(hxc::String(c.hash)).status, AssetManager::kCacheStatusNone);
    // No path is built for a bad name, so callers have to expect an empty result here.
    EXPECT_EQ(manager->unsyncedFilePathInCacheForHash(hxc::String(c.hash)).length(), 0u);
  }
  // The names are refused before any request is made.
  EXPECT_TRUE(service.requests().empty());
  EXPECT_EQ(upload("").message, "Data is empty.");
}

TEST_F(AssetManagerTest, InitAndTearDown) {
  AssetManager blank;
  // The URL is checked before the storage, and both before the null connectivity matters.
  auto error = blank.init(hxc::String(), root, nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString(), "Blank URL given for asset server.");
  error = blank.init(hxc::String("http://h"), hxc::String(), nullptr);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString(), "Blank storage given for asset server.");
  EXPECT_EQ(manager->client()->baseURL().getStdString(), service.baseURL() + "/api/v1");
  EXPECT_EQ(manager->tearDown(), nullptr);
  // The first call deleted the storage folder, so a second one has nothing to delete and reports
  // an error.
  error = manager->tearDown();
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->message.getStdString(), "Failed to delete the local storage directory of the asset client.");
}

// Guards against a deployment without an asset server reaching one anyway: cached assets are
// served, every transfer is refused with a clear message.
TEST_F(AssetManagerTest, WithoutAServerCachedAssetsServeAndTransfersAreRefused) {
  // The fixture's manager fills the folder first; the manager without a server then opens the same
  // folder and finds the asset there.
  Transfer const sent = upload("kept");
  ASSERT_EQ(sent.message, "");
  auto offline = std::make_shared<AssetManager>();
  ASSERT_EQ(offline->initWithoutServer(root), nullptr);
  // Without a server there is no client, so code that uses client() has to check for null.
  EXPECT_EQ(offline->client(), nullptr);
  EXPECT_EQ(fetch(offline, sent.hash).bytes, "kept");
  // 128 lower-case hex digits form a proper asset name, so the fetch passes the name check and
  // fails at the transfer itself.
  std::string const missing(128, 'a');
  EXPECT_EQ(fetch(offline, missing).message, "Failed to send request to the server (No asset server is set for this installation.).");
  auto const before = service.requests().size();
  auto promise = std::make_shared<std::promise<std::string>>();
  // The upload helper would use the fixture's manager, which has a server, so the promise is set
  // up by hand here.
  offline->uploadData(dataOf("new bytes"), [promise](hxc::String, AssetManager::UploadError error) {
    promise->set_value(error ? error->message.getStdString() : "");
  });
  auto future = promise->get_future();
  // Has to be an assertion: on a future that is not ready, get() below would block without a
  // limit.
  ASSERT_EQ(future.wait_for(test::kPatience), std::future_status::ready);
  EXPECT_EQ(future.get(), "Failed to send request to the server (No asset server is set for this installation.).");
  EXPECT_EQ(service.requests().size(), before);
}

TEST(AssetServerRequest, PathsFormatsAndTheHashAGetNeeds) {
  struct Case {
    hxc::EHTTPMethod method;
    AssetServerRequest::EType type;
    char const* hash;
    char const* error; // null: accepted
    char const* path;
    hxc::EHTTPResponseFormat format;
  };
  // A GET adds the hash to the path, as in "file/h", and is refused without one; a POST uses the
  // bare type. Only a GET of a file expects raw data. A POST of a file expects JSON, because the
  // reply carries the hash.
  Case const cases[] = {
      {hxc::HTTPMethodGET, AssetServerRequest::kTypeFile, "h", nullptr, "file/h", hxc::HTTPResponseFormatData},
      {hxc::HTTPMethodGET, AssetServerRequest::kTypeMetadata, "h", nullptr, "metadata/h", hxc::HTTPResponseFormatJSON},
      {hxc::HTTPMethodGET, AssetServerRequest::kTypeStatus, "h", nullptr, "status/h", hxc::HTTPResponseFormatJSON},
      {hxc::HTTPMethodPOST, AssetServerRequest::kTypeFile, "", nullptr, "file", hxc::HTTPResponseFormatJSON},
      {hxc::HTTPMethodPOST, AssetServerRequest::kTypeMetadata, "", nullptr, "metadata", hxc::HTTPResponseFormatJSON},
      {hxc::HTTPMethodGET, AssetServerRequest::kTypeFile, "", "A GET request must have a valid hash.", "", {}},
      {hxc::HTTPMethodGET, AssetServerRequest::kTypeStatus, "", "A GET request must have a valid hash.", "", {}},
  };
  for (Case const& c : cases) {
    AssetServerRequest request;
    auto const error = request.safeInit(c.method, c.type, hxc::String(c.hash));
    if (c.error != nullptr) {
      ASSERT_NE(error, nullptr);
      EXPECT_EQ(error->message.getStdString(), c.error);
      // A refused request has no path or format worth checking, so the empty values in those rows
      // are never compared.
      continue;
    }
    ASSERT_EQ(error, nullptr);
    EXPECT_EQ(request.relativeURL().getStdString(), c.path);
    EXPECT_EQ(request.responseFormat(), c.format);
    EXPECT_EQ(request.dispatchHeaderFields().at(hxc::String("Content-Type")).getStdString(),
              "application/octet-stream");
  }
}

TEST(AssetServerResponse, ErrorTextsNameTheStatus) {
  struct Case {
    char const* json;
    char const* error; // null: no error
  };
  // The error text is the message followed by the status in quotes. The status match is
  // case-sensitive: "Ok" does not count as success, is reported as 'error', and gets the fallback
  // message as the reply has no error key.
  Case const cases[] = {
      {R"({"status": "ok", "hash": "h"})", nullptr},
      {R"({"status": "notfound", "error": "No such asset"})", "No such asset'notfound'"},
      {R"({"status": "Ok"})", "Response has an error status, but error message could not be retrieved.'error'"},
  };
  for (Case const& c : cases) {
    AssetServerResponse response;
    // Reading the JSON succeeds even for an error status, so a caller has to ask error() as well.
    ASSERT_EQ(response.initWithJSONRepresentation(hxc::parseJSONObjectFromString(hxc::String(c.json))), nullptr);
    auto const error = response.error();
    EXPECT_EQ(error ? error->message.getStdString() : std::string("(none)"), c.error ? c.error : "(none)");
  }
  AssetServerResponse empty;
  // hash() returns a pair whose second half is the error. On a response that was never given JSON
  // it reports that instead of an empty hash.
  EXPECT_EQ(empty.hash().second->message.getStdString(), "Response does not have a JSON object.");
}

} // namespace
} // namespace zdw
