// zdw::Cache: the base of the account's JSON caches (the account cache here, the project cache
// later): one JSON file bound through a serialiser, the cache mutex, the API client, the
// notification client the cache follows, and the queue of offline changes stored under
// "mutations". Replies of the API are absorbed into the cache under its mutex and saved.
//
// Threads: absorbing, updating and saving under the cache mutex from any thread; the
// notification-client slot is set on the account manager's thread. Always owned by shared
// pointers (the connectivity observation holds a weak reference).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/core/BaseError.h"
#include "common/core/Deferred.h"
#include "common/core/JSONObject.h"
#include "common/core/JSONSerialisable.h"
#include "common/core/Observable.h"
#include "common/core/Serialiser.h"
#include "common/core/String.h"

namespace zdw {

class APIClient;
class APIResponseData;
class Mutation;
class NotificationClient;

class Cache : public hxc::JSONSerialisable, public std::enable_shared_from_this<Cache> {
public:
  Cache() = default;
  virtual ~Cache() = default;
  Cache(Cache const&) = delete;
  Cache& operator=(Cache const&) = delete;

  // Binds the cache to its file (read at once when present) and follows the client's
  // connectivity. Errors: "Webapp client is nil.", "Connectivity provider is nil.", "Failed to
  // create a serialiser for the cache (behaviour: '<behaviour>') " + cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(hxc::String const& path, hxc::Serialiser::Behaviour behaviour,
                                                      std::shared_ptr<APIClient> apiClient);

  // {"mutations": [...]}.
  std::shared_ptr<hxc::JSONObject> jsonRepresentation() override;
  // Reads the required array "mutations": its lookup error unchanged, or "Mutations data could
  // not be read: " + cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> initWithJSONRepresentation(
      std::shared_ptr<hxc::JSONObject> const& json) override;

  virtual void notificationClientUpdated() {}
  virtual void _absorbResponseData(std::shared_ptr<APIResponseData> const& data) = 0;
  [[nodiscard]] virtual hxc::String identifier() const { return hxc::String("Cache"); }
  virtual void connectivityStatusChanged() {}

  [[nodiscard]] std::shared_ptr<NotificationClient> notificationClient();
  // Stores the client (null allowed) and calls notificationClientUpdated.
  void notificationClient(std::shared_ptr<NotificationClient> client);

  // Drops the notification client, then, under the mutex, the API client, and deletes the
  // file: "Failed to delete the cache: " + path.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> erase();
  // Writes the file now: "Serialiser is nil. Cannot save the cache to disk." without one.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> _serialise();
  // Absorbs the data of a reply under the mutex, then saves.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> absorbResponseData(std::shared_ptr<APIResponseData> const& data);
  // Runs the block at once when no change is queued, else once the queue has drained.
  void runBlockWhenMutationsSynced(std::function<void()> block);

  [[nodiscard]] std::shared_ptr<APIClient> apiClient();
  [[nodiscard]] size_t mutationCount();
  [[nodiscard]] hxc::String path();

protected:
  std::mutex _cacheMutex; // guards the members below and the subclasses' records
  std::shared_ptr<hxc::Serialiser> _serialiser;
  std::shared_ptr<APIClient> _apiClient;
  std::shared_ptr<NotificationClient> _notificationClient;
  std::vector<std::shared_ptr<Mutation>> _mutations;
  std::vector<std::function<void()>> _blocksWaitingForSync;
  std::shared_ptr<hxc::Deferred> _connectivityObserverToken; // last: ends first
};

} // namespace zdw
