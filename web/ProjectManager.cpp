// zdw::ProjectManager of ProjectManager.h.
#include "web/ProjectManager.h"

#include "common/system/FileUtilities.h"
#include "web/APIClient.h"
#include "web/NotificationClient.h"
#include "web/Records.h"

namespace zdw {

std::shared_ptr<hxc::BaseError<>> ProjectManager::init(std::shared_ptr<User> user, int32_t clientId,
                                                       std::shared_ptr<APIClient> apiClient, hxc::String const& path,
                                                       hxc::Serialiser::Behaviour) {
  if (!user) {
    return hxc::makeError("User is nil.");
  }
  if (!apiClient) {
    return hxc::makeError("Webapp client is nil.");
  }
  if (auto error = hxc::ensureFolderExists(path)) {
    return hxc::makeError("Failed to create the project cache folder: " + error->message);
  }
  _user = std::move(user);
  _clientId = clientId;
  _apiClient = std::move(apiClient);
  _path = path;
  return nullptr;
}

std::shared_ptr<hxc::BaseError<>> ProjectManager::destroy() {
  notificationClient(nullptr);
  if (hxc::folderExistsAtPath(_path) && !hxc::deletePath(_path)) {
    return hxc::makeError("Failed to delete the project cache folder: " + _path);
  }
  return nullptr;
}

void ProjectManager::notificationClient(std::shared_ptr<NotificationClient> client) {
  std::lock_guard<std::mutex> lock(_mutex);
  _notificationClient = std::move(client);
}

std::shared_ptr<NotificationClient> ProjectManager::notificationClient() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _notificationClient;
}

std::shared_ptr<Project> ProjectManager::projectByPubId(hxc::String const&) { return nullptr; }

} // namespace zdw
