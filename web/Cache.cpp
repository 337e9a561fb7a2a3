// zdw::Cache of Cache.h.
#include "web/Cache.h"

#include "common/system/ConnectivityProvider.h"
#include "common/system/FileUtilities.h"
#include "web/APIClient.h"
#include "web/Mutation.h"
#include "web/NotificationClient.h"

namespace zdw {

std::shared_ptr<hxc::BaseError<>> Cache::init(hxc::String const& path, hxc::Serialiser::Behaviour behaviour,
                                              std::shared_ptr<APIClient> apiClient) {
  if (!apiClient) {
    return hxc::makeError("Webapp client is nil.");
  }
  auto const connectivity = apiClient->connectivityProvider();
  if (!connectivity) {
    return hxc::makeError("Connectivity provider is nil.");
  }
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    _apiClient = apiClient;
  }
  // The serialiser refers to the cache without owning it: the cache owns the serialiser.
  std::shared_ptr<hxc::JSONSerialisable> const unowned(std::shared_ptr<void>(), static_cast<hxc::JSONSerialisable*>(this));
  auto serialiser = std::make_shared<hxc::Serialiser>();
  if (auto error = serialiser->init(path, unowned, nullptr, behaviour)) {
    return hxc::makeError("Failed to create a serialiser for the cache (behaviour: '" +
                          hxc::Serialiser::BehaviourString(behaviour) + "') " + error->message);
  }
  std::weak_ptr<Cache> weakSelf = weak_from_this();
  auto token = connectivity->connectivityObservable()->addObserverBlock([weakSelf] {
    if (auto self = weakSelf.lock()) {
      self->connectivityStatusChanged();
    }
  });
  std::lock_guard<std::mutex> lock(_cacheMutex);
  _serialiser = serialiser;
  _connectivityObserverToken = token;
  return nullptr;
}

std::shared_ptr<hxc::JSONObject> Cache::jsonRepresentation() {
  auto dictionary = std::make_shared<hxc::JSONDictionary>();
  auto array = std::make_shared<hxc::JSONArray>();
  for (auto const& mutation : _mutations) {
    array->elements.push_back(mutation->jsonRepresentation());
  }
  dictionary->members[hxc::String("mutations")] = array;
  return dictionary;
}

std::shared_ptr<hxc::BaseError<>> Cache::initWithJSONRepresentation(std::shared_ptr<hxc::JSONObject> const& json) {
  std::shared_ptr<hxc::BaseError<>> error;
  auto const value = objectForKey(json, hxc::String("mutations"), error);
  if (error) {
    return error;
  }
  if (!value || value->type() != hxc::JSONObject::Type::Array) {
    return hxc::makeError(hxc::String("Mutations data could not be read: the value is not an array."));
  }
  std::vector<std::shared_ptr<Mutation>> mutations;
  for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(value)->elements) {
    auto mutation = std::make_shared<Mutation>();
    if (auto readError = mutation->initWithJSONRepresentation(element)) {
      return hxc::makeError("Mutations data could not be read: " + readError->message);
    }
    mutations.push_back(mutation);
  }
  _mutations = std::move(mutations);
  return nullptr;
}

std::shared_ptr<NotificationClient> Cache::notificationClient() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _notificationClient;
}

void Cache::notificationClient(std::shared_ptr<NotificationClient> client) {
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    _notificationClient = std::move(client);
  }
  notificationClientUpdated();
}

std::shared_ptr<hxc::BaseError<>> Cache::erase() {
  notificationClient(nullptr);
  std::lock_guard<std::mutex> lock(_cacheMutex);
  _apiClient = nullptr;
  hxc::String const file = _serialiser ? _serialiser->path() : hxc::String();
  if (file.length() > 0 && hxc::fileExistsAtPath(file) && !hxc::deletePath(file)) {
    return hxc::makeError("Failed to delete the cache: " + file);
  }
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> Cache::_serialise() {
  if (!_serialiser) {
    return hxc::makeError("Serialiser is nil. Cannot save the cache to disk.");
  }
  // Written here rather than through the serialiser's own write, so that a failure reaches the
  // caller instead of only the log.
  auto [text, error] = hxc::jsonObjectToString(jsonRepresentation());
  if (error) {
    return error;
  }
  return hxc::writeStringAtomicallyToPath(text, _serialiser->path());
}

std::shared_ptr<hxc::BaseError<>> Cache::absorbResponseData(std::shared_ptr<APIResponseData> const& data) {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  _absorbResponseData(data);
  return _serialise();
}

void Cache::runBlockWhenMutationsSynced(std::function<void()> block) {
  if (!block) {
    return;
  }
  {
    std::lock_guard<std::mutex> lock(_cacheMutex);
    if (!_mutations.empty()) {
      _blocksWaitingForSync.push_back(std::move(block));
      return;
    }
  }
  block();
}

std::shared_ptr<APIClient> Cache::apiClient() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _apiClient;
}

size_t Cache::mutationCount() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _mutations.size();
}

hxc::String Cache::path() {
  std::lock_guard<std::mutex> lock(_cacheMutex);
  return _serialiser ? _serialiser->path() : hxc::String();
}

} // namespace zdw
