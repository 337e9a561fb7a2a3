// zdw::AccountCache: the signed-in user's account records (user, plan, subscription) in
// "account.json" inside the user's data folder, so that start-up restores them without the
// network.
//
// File: {"mutations": [], "plan": {...}, "sub": {...} or null, "user": {...}}; "plan" and "user"
// must be records, "sub" may be null.
//
// Threads: update and absorbing under the cache mutex; the account manager reads the records
// without it (they are replaced as whole shared values). Account notifications are observed
// but change nothing here.
#pragma once

#include <memory>

#include "common/core/Deferred.h"
#include "web/Cache.h"

namespace zdw {

class Plan;
class Subscription;
class User;

class AccountCache final : public Cache {
public:
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // The base's "mutations", then "user", "sub" and "plan". Errors: the lookup's, unchanged;
  // "Failed to retrieve a valid user object from account data: ", "... sub object ...", "...
  // plan object ..." + cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  // Stores the three (nulls included) and saves: "Failed to save the account cache to disk after
  // updating it: " + cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> update(std::shared_ptr<User> user, std::shared_ptr<Plan> plan,
                                                        std::shared_ptr<Subscription> subscription);
  // Stores without locking or saving.
  void _update(std::shared_ptr<User> user, std::shared_ptr<Plan> plan, std::shared_ptr<Subscription> subscription);

  // Records absent from the reply, or invalid, clear the stored ones.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _absorbResponseData(
      std::shared_ptr<APIResponseData> const& data) override;
  void notificationClientUpdated() override;
  [[nodiscard]] hxc::String identifier() const override { return hxc::String("Account Cache"); }
  // Nothing to send: the account cache queues no changes.
  void connectivityStatusChanged() override {}

  [[nodiscard]] std::shared_ptr<User> user() const { return _user; }
  [[nodiscard]] std::shared_ptr<Plan> plan() const { return _plan; }
  [[nodiscard]] std::shared_ptr<Subscription> subscription() const { return _subscription; }
  [[nodiscard]] bool observesNotifications() const { return _notificationObserverToken != nullptr; }

private:
  std::shared_ptr<User> _user;
  std::shared_ptr<Subscription> _subscription;
  std::shared_ptr<Plan> _plan;
  std::shared_ptr<hxc::Deferred> _notificationObserverToken; // last: ends first
};

} // namespace zdw
