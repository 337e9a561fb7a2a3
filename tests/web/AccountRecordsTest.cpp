// The account records (Records.h): round trips of the account fixture, the readers' key order
// and errors, and the subscription's never-read failure date.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/core/JSONObject.h"
#include "tests/common/TestSupport.h"
#include "web/Records.h"

namespace zdw {
namespace {

// The file is read and parsed anew on each call, so a test can change the tree it gets without
// affecting the next one. The casts are unchecked: key has to name a JSON object in the fixture,
// such as "user", "plan" or "sub".
std::shared_ptr<hxc::JSONDictionary> accountFixtureMember(char const* key) {
  std::ifstream stream(hxc::test::testDataFolder() / "web" / "account.json");
  std::stringstream text;
  text << stream.rdbuf();
  auto const tree = hxc::parseJSONObjectFromString(hxc::String(text.str()));
  EXPECT_NE(tree, nullptr);
  auto const& members = std::static_pointer_cast<hxc::JSONDictionary>(tree)->members;
  return std::static_pointer_cast<hxc::JSONDictionary>(members.at(hxc::String(key)));
}

// Trees are compared by their serialized text, which covers nested members as well. Only the text
// half of the returned pair is used.
std::string accountCanonical(std::shared_ptr<hxc::JSONObject> const& tree) {
  return hxc::jsonObjectToString(tree).first.getStdString();
}

// No error becomes an empty text, so a table row can expect "" for a read that has to succeed.
std::string accountMessage(std::shared_ptr<hxc::BaseError<>> const& error) {
  return error ? error->message.getStdString() : std::string();
}

// The fixture member with one key changed (nullptr drops it), nested one level when inner is set.
std::shared_ptr<hxc::JSONDictionary> accountEdited(char const* record, char const* key,
                                                   std::shared_ptr<hxc::JSONObject> value,
                                                   char const* inner = nullptr) {
  auto copy = std::make_shared<hxc::JSONDictionary>(*accountFixtureMember(record));
  auto* target = copy.get();
  std::shared_ptr<hxc::JSONDictionary> nested;
  if (inner) {
    // The inner dictionary gets its own copy, which replaces the old one under the same key; the
    // edit then lands in the tree that is returned. With inner "quota" and key "valid_to", the
    // plan's own keys stay as they were.
    nested = std::make_shared<hxc::JSONDictionary>(
        *std::static_pointer_cast<hxc::JSONDictionary>(copy->members.at(hxc::String(inner))));
    copy->members[hxc::String(inner)] = nested;
    target = nested.get();
  }
  // A null pointer means removal. To put a JSON null under the key, pass a JSONNull object
  // instead.
  if (value) {
    target->members[hxc::String(key)] = value;
  } else {
    target->members.erase(hxc::String(key));
  }
  return copy;
}

TEST(AccountRecords, TheFixtureRoundTripsThroughEveryRecord) {
  auto const user = std::make_shared<User>();
  ASSERT_EQ(user->initWithJSONRepresentation(accountFixtureMember("user")), nullptr);
  // Comparing the whole text also catches a key that the reader skips or the writer drops, which
  // the few field checks below would miss.
  EXPECT_EQ(accountCanonical(user->jsonRepresentation()),
            accountCanonical(accountFixtureMember("user")));
  EXPECT_EQ(user->id, 4711);
  EXPECT_EQ(user->lastName.getStdString(), "Byron");
  EXPECT_TRUE(user->receivesIosBetas);
  EXPECT_FALSE(user->institutionIsPublic);

  auto const plan = std::make_shared<Plan>();
  ASSERT_EQ(plan->initWithJSONRepresentation(accountFixtureMember("plan")), nullptr);
  EXPECT_EQ(accountCanonical(plan->jsonRepresentation()),
            accountCanonical(accountFixtureMember("plan")));
  // Stops the test here on a null quota, since the next lines dereference it.
  ASSERT_NE(plan->quota, nullptr);
  EXPECT_EQ(plan->quota->privateProjects, 50);
  EXPECT_EQ(plan->quota->collaborators, 25);
  EXPECT_EQ(plan->quota->validTo, 1546300800);

  auto const subscription = std::make_shared<Subscription>();
  ASSERT_EQ(subscription->initWithJSONRepresentation(accountFixtureMember("sub")), nullptr);
  // The failure date is not read and a new record writes it as 0, so this equality needs the
  // fixture to hold 0 for last_payment_failure_date.
  EXPECT_EQ(accountCanonical(subscription->jsonRepresentation()),
            accountCanonical(accountFixtureMember("sub")));
  // The digits are text: as a number, "0042" would shrink to 42.
  EXPECT_EQ(subscription->cardLastFourDigits.getStdString(), "0042");
  EXPECT_EQ(subscription->nextPaymentDate, 1546300800);

  // Written and read again: equal fields.
  auto const again = std::make_shared<User>();
  ASSERT_EQ(again->initWithJSONRepresentation(user->jsonRepresentation()), nullptr);
  EXPECT_EQ(accountCanonical(again->jsonRepresentation()),
            accountCanonical(user->jsonRepresentation()));

  // A new record: zeros, empty texts, false flags, no quota.
  Plan const empty;
  EXPECT_EQ(empty.quota, nullptr);
  EXPECT_EQ(User().id, 0);
}

TEST(AccountRecords, ReadersStopAtTheFirstBadKeyWithTheGettersError) {
  auto const number = [](int64_t value) { return std::make_shared<hxc::JSONNumber>(value); };
  struct Case {
    char const* name;
    // The read is kept as a function so that it runs inside the loop, under the trace that names
    // its case.
    std::function<std::shared_ptr<hxc::BaseError<>>()> read;
    std::string error;
  };
  auto readUser = [](std::shared_ptr<hxc::JSONObject> const& json) {
    return std::make_shared<User>()->initWithJSONRepresentation(json);
  };
  auto readPlan = [](std::shared_ptr<hxc::JSONObject> const& json) {
    return std::make_shared<Plan>()->initWithJSONRepresentation(json);
  };
  auto readSub = [](std::shared_ptr<hxc::JSONObject> const& json) {
    return std::make_shared<Subscription>()->initWithJSONRepresentation(json);
  };
  // Values are not converted: 1 is no bool and 42 is no string. An error from inside the quota
  // gets the plan's prefix, while a missing quota key is reported without it. The empty text in
  // the failure date row means that the read succeeds without that key.
  Case const cases[] = {
      {"user without receives_ios_betas",
       [&] { return readUser(accountEdited("user", "receives_ios_betas", nullptr)); },
       "JSON data does not contain key 'receives_ios_betas'."},
      {"user flag given as 1",
       [&] { return readUser(accountEdited("user", "name_is_public", number(1))); },
       "Could not parse value for name_is_public into a bool."},
      {"user that is null", [&] { return readUser(std::make_shared<hxc::JSONNull>()); },
       "Failed to parse object as a dictionary."},
      {"plan without quota", [&] { return readPlan(accountEdited("plan", "quota", nullptr)); },
       "JSON data does not contain key 'quota'."},
      {"plan whose quota lacks valid_to",
       [&] { return readPlan(accountEdited("plan", "valid_to", nullptr, "quota")); },
       "Failed to read quota from plan json: JSON data does not contain key 'valid_to'."},
      {"plan whose quota is a number",
       [&] { return readPlan(accountEdited("plan", "quota", number(3))); },
       "Failed to read quota from plan json: Failed to parse object as a dictionary."},
      {"subscription without the failure date",
       [&] { return readSub(accountEdited("sub", "last_payment_failure_date", nullptr)); }, ""},
      {"subscription with card digits as a number",
       [&] { return readSub(accountEdited("sub", "card_last_four_digits", number(42))); },
       "Could not parse value for card_last_four_digits into a string."},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(accountMessage(c.read()), c.error);
  }
}

TEST(AccountRecords, PartialReadsKeepWhatWasReadAndTheFailureDateIsNeverRead) {
  auto const user = std::make_shared<User>();
  // A failed read does not roll back. The fields read before the missing key keep their new
  // values, so a caller has to treat the record as half filled once an error is returned.
  ASSERT_NE(user->initWithJSONRepresentation(accountEdited("user", "receives_ios_betas", nullptr)),
            nullptr);
  EXPECT_EQ(user->id, 4711);
  EXPECT_TRUE(user->urlIsPublic);

  auto const plan = std::make_shared<Plan>();
  // The quota stays attached to the plan even though its own read failed, and it holds valid_from,
  // which is read before the missing valid_to.
  ASSERT_NE(plan->initWithJSONRepresentation(accountEdited("plan", "valid_to", nullptr, "quota")),
            nullptr);
  EXPECT_EQ(plan->type.getStdString(), "pro");
  EXPECT_EQ(plan->costInDollarCents, 499);
  ASSERT_NE(plan->quota, nullptr);
  EXPECT_EQ(plan->quota->validFrom, 1514764800);

  auto const cost = std::make_shared<Plan>();
  // A floating-point number is accepted for an integer field: 499.0 is read as 499.
  ASSERT_EQ(cost->initWithJSONRepresentation(accountEdited(
                "plan", "cost_in_dollar_cents", std::make_shared<hxc::JSONNumber>(499.0))),
            nullptr);
  EXPECT_EQ(cost->costInDollarCents, 499);

  auto const subscription = std::make_shared<Subscription>();
  // The key is present with a date other than zero, so the 0 below shows that the reader ignores
  // it rather than that the value was missing.
  ASSERT_EQ(subscription->initWithJSONRepresentation(
                accountEdited("sub", "last_payment_failure_date",
                              std::make_shared<hxc::JSONNumber>(int64_t{1700000000}))),
            nullptr);
  EXPECT_EQ(subscription->lastPaymentFailureDate, 0);
  auto const written =
      std::static_pointer_cast<hxc::JSONDictionary>(subscription->jsonRepresentation());
  EXPECT_EQ(accountCanonical(written->members.at(hxc::String("last_payment_failure_date"))), "0");
  // The writer still emits the unread failure date, and it counts among the 12 keys. A key added
  // to or removed from the writer changes this number.
  EXPECT_EQ(written->members.size(), 12u);
}

} // namespace
} // namespace zdw
