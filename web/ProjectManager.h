// zdw::ProjectManager: the signed-in user's cloud projects, as far as the account needs them: a
// folder of its own below the user's data folder, the notification client it follows, and the
// lookup of a project by its published id. The project cache itself (its index, the queue of
// offline changes and the reconciliation with the service) is built on top of this class later;
// until then the manager knows no projects.
//
// Threads: any; the members are guarded by one mutex. Always owned by shared pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "common/core/BaseError.h"
#include "common/core/Serialiser.h"
#include "common/core/String.h"

namespace zdw {

class APIClient;
class NotificationClient;
class Project;
class User;

class ProjectManager {
public:
  // Makes the project folder. Errors: "User is nil.", "Webapp client is nil.", "Failed to create
  // the project cache folder: " + cause.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> init(std::shared_ptr<User> user, int32_t clientId,
                                                      std::shared_ptr<APIClient> apiClient, hxc::String const& path,
                                                      hxc::Serialiser::Behaviour behaviour);
  // Removes the project folder with everything below it: "Failed to delete the project cache
  // folder: " + path.
  [[nodiscard]] std::shared_ptr<hxc::BaseError<>> destroy();
  void notificationClient(std::shared_ptr<NotificationClient> client);
  [[nodiscard]] std::shared_ptr<NotificationClient> notificationClient();
  [[nodiscard]] std::shared_ptr<Project> projectByPubId(hxc::String const& pubId);

  [[nodiscard]] int32_t clientId() const { return _clientId; }
  [[nodiscard]] hxc::String path() const { return _path; }

private:
  std::mutex _mutex;
  std::shared_ptr<User> _user;
  int32_t _clientId = 0;
  std::shared_ptr<APIClient> _apiClient;
  hxc::String _path;
  std::shared_ptr<NotificationClient> _notificationClient; // guarded by _mutex
};

} // namespace zdw
