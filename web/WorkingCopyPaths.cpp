// zdw::workingCopyOwner: the cloud project of a path in the account cache's working copy.
#include "web/WorkingCopyPaths.h"

#include <memory>
#include <vector>

#include "common/core/JSONFiles.h"
#include "common/core/JSONObject.h"
#include "common/system/AppFolders.h"
#include "common/system/FileUtilities.h"
#include "web/AccountManager.h"
#include "web/ProjectCache.h"
#include "web/RecordJSON.h"

namespace zdw {

namespace {

// The project's title in the project cache's index file below the user's projects folder.
hxc::String workingCopyCachedTitle(hxc::String const& projectsFolder, hxc::String const& pubId) {
  auto const [json, error] =
      hxc::parseJsonFromPath(projectsFolder.stringByAppendingPathComponent(hxc::String(ProjectCache::kIndexFileName)));
  if (error || !recordjson::isDictionary(json)) {
    return hxc::String();
  }
  auto const& members = std::static_pointer_cast<hxc::JSONDictionary>(json)->members;
  auto const projects = members.find(hxc::String("projects"));
  if (projects == members.end() || !recordjson::isArray(projects->second)) {
    return hxc::String();
  }
  for (auto const& element : std::static_pointer_cast<hxc::JSONArray>(projects->second)->elements) {
    if (!recordjson::isDictionary(element)) {
      continue;
    }
    auto const& fields = std::static_pointer_cast<hxc::JSONDictionary>(element)->members;
    auto const text = [&](char const* key) {
      auto const found = fields.find(hxc::String(key));
      auto const string = found == fields.end() ? nullptr : std::dynamic_pointer_cast<hxc::JSONString>(found->second);
      return string ? string->value : hxc::String();
    };
    if (text("pub_id") == pubId) {
      return text("title");
    }
  }
  return hxc::String();
}

hxc::String workingCopyAccountsRoot(hxc::String const& accountsRoot) {
  return (accountsRoot.length() > 0 ? accountsRoot : hxc::baseWebappCacheDirectory()).stringBySimplifyingPath();
}

// A name that stays one folder below the root.
bool workingCopyIsFolderName(hxc::String const& name) {
  return name.length() != 0 && name.findCharacter(U'/') < 0 && name != hxc::String("..") && name != hxc::String(".");
}

} // namespace

bool hasAccountFolder(hxc::String const& userPubId, hxc::String const& accountsRoot) {
  hxc::String const root = workingCopyAccountsRoot(accountsRoot);
  if (root.length() == 0 || !workingCopyIsFolderName(userPubId)) {
    return false;
  }
  return hxc::folderExistsAtPath(root.stringByAppendingPathComponent(userPubId)
                                     .stringByAppendingPathComponent(hxc::String(AccountManager::kProjectsFolderName)));
}

hxc::String cachedProjectTitle(hxc::String const& userPubId, hxc::String const& projectPubId,
                               hxc::String const& accountsRoot) {
  hxc::String const root = workingCopyAccountsRoot(accountsRoot);
  if (root.length() == 0 || !workingCopyIsFolderName(userPubId) || projectPubId.length() == 0) {
    return hxc::String();
  }
  return workingCopyCachedTitle(root.stringByAppendingPathComponent(userPubId)
                                    .stringByAppendingPathComponent(hxc::String(AccountManager::kProjectsFolderName)),
                                projectPubId);
}

namespace {

// The owner's account, project and path in the project, without the title.
std::optional<WorkingCopyOwner> workingCopyPlace(hxc::String const& path, hxc::String const& root) {
  hxc::String const simplified = path.stringBySimplifyingPath();
  if (root.length() == 0 || !simplified.hasPrefix(root + hxc::String("/"))) {
    return std::nullopt;
  }
  // <user>/projects/temporary_files/<project>/<path in the project, at least a name>
  std::vector<hxc::String> const components = simplified.substringFromIndex(root.length() + 1).pathComponents();
  if (components.size() < 5 || components[1] != hxc::String(AccountManager::kProjectsFolderName) ||
      components[2] != hxc::String(ProjectCache::kProjectFilesFolderName) || components[0].length() == 0 ||
      components[3].length() == 0) {
    return std::nullopt;
  }
  WorkingCopyOwner owner;
  owner.userPubId = components[0];
  owner.projectPubId = components[3];
  for (std::size_t index = 4; index < components.size(); ++index) {
    owner.pathInProject = owner.pathInProject.stringByAppendingPathComponent(components[index]);
  }
  return owner;
}

} // namespace

bool liesInWorkingCopy(hxc::String const& path, hxc::String const& accountsRoot) {
  return workingCopyPlace(path, workingCopyAccountsRoot(accountsRoot)).has_value();
}

std::optional<WorkingCopyOwner> workingCopyOwner(hxc::String const& path, hxc::String const& accountsRoot) {
  hxc::String const root = workingCopyAccountsRoot(accountsRoot);
  auto owner = workingCopyPlace(path, root);
  if (!owner) {
    return std::nullopt;
  }
  owner->title = cachedProjectTitle(owner->userPubId, owner->projectPubId, root);
  if (owner->title.length() == 0) {
    owner->title = owner->projectPubId;
  }
  return owner;
}

} // namespace zdw
