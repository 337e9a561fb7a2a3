// zdw::AccountCache of AccountCache.h.
#include "web/AccountCache.h"

#include "web/APIResponse.h"
#include "web/NotificationClient.h"
#include "web/Records.h"

namespace zdw {

namespace {

// Holds the account records in memory and gives them the JSON form in which the base cache stores
// them. An absent record is written as JSON null, so its key is still present when the file is
// read. update() locks, replaces the records through _update and saves, whereas
// _absorbResponseData only replaces them and leaves the lock and the saving to its caller.
std::shared_ptr<hxc::JSONObject> recordOrNull(std::shared_ptr<hxc::JSONSerialisable> const& record) {
  if (!record) {
    return std::make_shared<hxc::JSONNull>();
  }
  return record->jsonRepresentation();
}

} // namespace

std::shared_ptr<hxc::JSONObject> AccountCache::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  dictionary->members[hxc::String("user")] = recordOrNull(_user);
  dictionary->members[hxc::String("sub")] = recordOrNull(_subscription);
  dictionary->members[hxc::String("plan")] = recordOrNull(_plan);
  auto const base = Cache::jsonRepresentation();
  if (base && base->type() == hxc::JSONObject::Type::Dictionary) {
    for (auto const& [key, value] : std::static_pointer_cast<hxc::JSONDictionary>(base)->members) {
      dictionary->members.emplace(key, value); // the account cache's own keys win
    }
  }
  return dictionary;
}

// The records are replaced one after the other while reading, so an error midway leaves a mix: a
// bad "plan" is found only after the new user and subscription are in place. The object should not
// be used after an error.
std::shared_ptr<hxc::BaseError<>> AccountCache::initWithJSONRepresentation(
    std::shared_ptr<hxc::JSONObject> const& json) {
  if (auto error = Cache::initWithJSONRepresentation(json)) {
    return error;
  }
  std::shared_ptr<hxc::BaseError<>> error;
  auto const userValue = objectForKey(json, hxc::String("user"), error);
  if (error) {
    return error;
  }
  _user = std::make_shared<User>();
  if (auto readError = _user->initWithJSONRepresentation(userValue)) {
    return hxc::makeError("Failed to retrieve a valid user object from account data: " + readError->message);
  }
  auto const subValue = objectForKey(json, hxc::String("sub"), error);
  if (error) {
    return error;
  }
  // Only an explicit null means that there is no subscription; a failed lookup of "sub" has
  // already returned above.
  if (subValue && subValue->type() == hxc::JSONObject::Type::Null) {
    _subscription = nullptr;
  } else {
    _subscription = std::make_shared<Subscription>();
    if (auto readError = _subscription->initWithJSONRepresentation(subValue)) {
      return hxc::makeError("Failed to retrieve a valid sub object from account data: " + readError->message);
    }
  }
  auto const planValue = objectForKey(json, hxc::String("plan"), error);
  if (error) {
    return error;
  }
  _plan = std::make_shared<Plan>();
  if (auto readError = _plan->initWithJSONRepresentation(planValue)) {
    return hxc::makeError("Failed to retrieve a valid plan object from account data: " + readError->message);
  }
  return nullptr;
}

void AccountCache::_update(std::shared_ptr<User> user, std::shared_ptr<Plan> plan,
                           std::shared_ptr<Subscription> subscription) {
  _user = std::move(user);
  _plan = std::move(plan);
  _subscription = std::move(subscription);
}

std::shared_ptr<hxc::BaseError<>> AccountCache::update(std::shared_ptr<User> user, std::shared_ptr<Plan> plan,
                                                       std::shared_ptr<Subscription> subscription) {
  // The lock is held until the save has ended, so two updates cannot interleave and leave one's
  // records in memory and the other's in the file.
  std::lock_guard<std::mutex> lock(_cacheMutex);
  _update(std::move(user), std::move(plan), std::move(subscription));
  // The records in memory are already the new ones at this point and stay so when the save fails.
  if (auto error = _serialise()) {
    return hxc::makeError("Failed to save the account cache to disk after updating it: " + error->message);
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> AccountCache::_absorbResponseData(std::shared_ptr<APIResponseData> const& data) {
  if (!data) {
    _update(nullptr, nullptr, nullptr);
    return nullptr;
  }
  // Only the records are taken and the lookup errors are dropped, so a reply that carries just
  // "user" sets the user and clears the plan and the subscription.
  _update(data->user().first, data->plan().first, data->subscription().first);
  return nullptr;
}

void AccountCache::notificationClientUpdated() {
  // The old token goes first, so that nothing of the former client's observation is kept; without
  // a client the cache then observes nothing.
  _notificationObserverToken = nullptr;
  if (auto client = notificationClient()) {
    // Account notifications neither reload nor change the account records.
    _notificationObserverToken = client->accountObservable()->addObserverBlock([] {});
  }
}

} // namespace zdw
