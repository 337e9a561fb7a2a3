// Tests of zdw::AccountCache: "account.json" written and read back, the records that may and may
// not be null, absorbing reply data, and the observation of the notification client.
#include <gtest/gtest.h>

#include <string>

#include "common/core/Data.h"
#include "common/core/JSONObject.h"
#include "common/system/FileUtilities.h"
#include "tests/web/LoopbackNotificationServer.h"
#include "tests/web/WebTestSupport.h"
#include "web/APIResponse.h"
#include "web/AccountCache.h"
#include "web/NotificationClient.h"
#include "web/Records.h"

namespace zdw {
namespace {

// Drives an account cache against a real file in a folder of its own and checks memory and file
// separately. A cache is opened with a chosen behaviour and changed through update,
// absorbResponseData or erase; two of the tests then open a second cache on the same path, so that
// what it holds can come from the file alone. Records and reply data are built from JSON text as
// well, and a record whose text does not parse is reported but still returned.
template <typename Record> std::shared_ptr<Record> record(std::string const& text) {
  auto made = std::make_shared<Record>();
  EXPECT_EQ(made->initWithJSONRepresentation(hxc::parseJSONObjectFromString(hxc::String(text))), nullptr) << text;
  return made;
}

std::shared_ptr<User> ada() { return record<User>(test::accountUserJSON(7, "user_ada", "ada", "a@x")); }
std::shared_ptr<Plan> freePlan() {
  // The last argument is the quota of private projects, the 3 that the restore test expects back.
  return record<Plan>(test::accountPlanJSON("free", "Free", 0, 3));
}

class AccountCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The folder carries the name of the running test, so the tests do not share an account.json.
    folder = hxc::String(test::WebTestEnvironment::home() + "/account-" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ASSERT_EQ(hxc::ensureFolderExists(folder), nullptr);
    path = folder.stringByAppendingPathComponent(hxc::String("account.json"));
  }
  void TearDown() override { (void)hxc::deletePath(folder); }

  // Returns the cache even when init failed, so the caller must look at the error before using it.
  // Each call makes a new object on the same path, which is how a restart is imitated.
  std::shared_ptr<AccountCache> open(hxc::Serialiser::Behaviour behaviour, std::shared_ptr<hxc::BaseError<>>* error) {
    auto cache = std::make_shared<AccountCache>();
    *error = cache->init(path, behaviour, client);
    return cache;
  }

  hxc::String folder;
  hxc::String path;
  // Needed for init; the tests here submit no request through it.
  std::shared_ptr<APIClient> client = test::makeAPIClient("https://127.0.0.1:9/");
};

TEST_F(AccountCacheTest, UpdateWritesTheFileAndARestoreReadsItBack) {
  std::shared_ptr<hxc::BaseError<>> error;
  auto cache = open(hxc::Serialiser::MayCreateMissingFile, &error);
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(cache->identifier().getStdString(), "Account Cache");
  ASSERT_EQ(cache->update(ada(), freePlan(), nullptr), nullptr);
  auto const text = hxc::readFromPath(path);
  ASSERT_NE(text, nullptr);
  std::string const json(reinterpret_cast<char const*>(text->ptr()), text->size());
  // The keys are written in alphabetical order. If a key on the left is missing, find returns
  // npos, the largest value, and the comparison fails. The subscription has to be written as an
  // explicit null, because a file without the key sub is refused on restore.
  EXPECT_LT(json.find("\"mutations\""), json.find("\"plan\""));
  EXPECT_LT(json.find("\"plan\""), json.find("\"sub\": null"));
  EXPECT_LT(json.find("\"sub\""), json.find("\"user\""));

  auto restored = open(hxc::Serialiser::RequireExistingFile, &error);
  ASSERT_EQ(error, nullptr);
  ASSERT_NE(restored->user(), nullptr);
  EXPECT_EQ(restored->user()->pubId.getStdString(), "user_ada");
  EXPECT_EQ(restored->plan()->quota->privateProjects, 3);
  EXPECT_EQ(restored->subscription(), nullptr);
  EXPECT_EQ(restored->mutationCount(), 0u);
}

TEST_F(AccountCacheTest, FilesThatCannotBeRestored) {
  // Key and value without the braces, so that the rows can combine them into objects with one part
  // missing or wrong.
  std::string const user = "\"user\": " + test::accountUserJSON(7, "p", "u", "e");
  std::string const plan = "\"plan\": " + test::accountPlanJSON("t", "T", 1, 2);
  struct Case {
    std::string text;
    std::string error;
  };
  // User and plan must be dictionaries, and null is refused for both. The key sub must be present
  // but may be null; a value such as 3 is refused. The key mutations must be present too.
  Case const cases[] = {
      {"{" + user + R"(, "sub": null, "plan": null, "mutations": []})",
       "Failed to retrieve a valid plan object from account data: Failed to parse object as a dictionary."},
      {"{" + user + ", " + plan + R"(, "mutations": []})", "JSON data does not contain key 'sub'."},
      {"{" + user + ", " + plan + R"(, "sub": null})", "JSON data does not contain key 'mutations'."},
      {R"({"user": null, "sub": null, "mutations": [], )" + plan + "}",
       "Failed to retrieve a valid user object from account data: Failed to parse object as a dictionary."},
      {"{" + user + ", " + plan + R"(, "sub": 3, "mutations": []})",
       "Failed to retrieve a valid sub object from account data: Failed to parse object as a dictionary."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    AccountCache cache;
    auto const error = cache.initWithJSONRepresentation(hxc::parseJSONObjectFromString(hxc::String(c.text)));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->message.getStdString(), c.error);
  }
  // Nothing has been written to this test's folder, so requiring an existing file fails. Only the
  // start of the message is compared.
  std::shared_ptr<hxc::BaseError<>> error;
  (void)open(hxc::Serialiser::RequireExistingFile, &error);
  ASSERT_NE(error, nullptr);
  EXPECT_TRUE(error->message.hasPrefix(hxc::String("Failed to create a serialiser for the cache (behaviour: 'Require "
                                                   "Existing File') ")));
}

TEST_F(AccountCacheTest, AbsorbedReplyDataReplacesEveryRecord) {
  std::shared_ptr<hxc::BaseError<>> error;
  auto cache = open(hxc::Serialiser::MayCreateMissingFile, &error);
  ASSERT_EQ(error, nullptr);
  // Starts with a subscription so that its removal can be seen: the reply below has a user and a
  // plan, but no subscription.
  ASSERT_EQ(cache->update(ada(), freePlan(), record<Subscription>(test::accountSubscriptionJSON(5, 1700000000))), nullptr);
  auto data = std::make_shared<APIResponseData>();
  ASSERT_EQ(data->initWithJSONRepresentation(hxc::parseJSONObjectFromString(hxc::String(
                "{\"objects\": {\"user\": " + test::accountUserJSON(8, "q", "v", "f") +
                ", \"plan\": " + test::accountPlanJSON("pro", "Pro", 900, 50) + "}}"))),
            nullptr);
  ASSERT_EQ(cache->absorbResponseData(data), nullptr);
  EXPECT_EQ(cache->user()->id, 8);
  EXPECT_EQ(cache->plan()->quota->privateProjects, 50);
  // A record that the reply lacks is cleared, not kept from before: the subscription becomes null
  // while the private project quota goes from 3 to 50.
  EXPECT_EQ(cache->subscription(), nullptr);
  auto restored = open(hxc::Serialiser::RequireExistingFile, &error);
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(restored->plan()->title.getStdString(), "Pro");
}

TEST_F(AccountCacheTest, FollowsOneNotificationClientAtATime) {
  // Declared first and so destroyed last, after the notification client that connects to it.
  test::LoopbackNotificationServer server;
  std::shared_ptr<hxc::BaseError<>> error;
  auto cache = open(hxc::Serialiser::MayCreateMissingFile, &error);
  ASSERT_EQ(error, nullptr);
  auto notifications = std::make_shared<NotificationClient>();
  ASSERT_EQ(notifications->init(7, {}, hxc::String("127.0.0.1"), server.port()), nullptr);
  cache->notificationClient(notifications);
  // Handing over the same client again must not add a second observer, which would have the cache
  // notified twice of one change.
  cache->notificationClient(notifications);
  EXPECT_EQ(notifications->accountObservable()->observerCount(), 1u);
  // Erasing ends the observation as well as deleting the file, so the notification client no
  // longer reaches a cache whose account is gone.
  ASSERT_EQ(cache->erase(), nullptr);
  EXPECT_EQ(notifications->accountObservable()->observerCount(), 0u);
  EXPECT_FALSE(cache->observesNotifications());
  EXPECT_FALSE(hxc::fileExistsAtPath(path));
  // An answer that arrives after the erase (sign-out) does not write the file back.
  auto data = std::make_shared<APIResponseData>();
  ASSERT_EQ(data->initWithJSONRepresentation(hxc::parseJSONObjectFromString(hxc::String(
                "{\"objects\": {\"user\": " + test::accountUserJSON(8, "q", "v", "f") + "}}"))),
            nullptr);
  auto const late = cache->absorbResponseData(data);
  ASSERT_NE(late, nullptr);
  // The message pins the reason: the refusal comes from the erase and not from the plan that this
  // reply lacks.
  EXPECT_EQ(late->message.getStdString(), "The cache has been erased.");
  EXPECT_FALSE(hxc::fileExistsAtPath(path));
  notifications->stopListening();
}

} // namespace
} // namespace zdw
