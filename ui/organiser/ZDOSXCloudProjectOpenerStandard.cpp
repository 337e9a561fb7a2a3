// ZDOSXStandardCloudProjectOpener: cloud projects opened through the cloud-project file system
// and the document controller.
#include "ui/organiser/ZDOSXCloudProjectOpenerStandard.h"

#include <algorithm>

#include "core/app/AppController.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/vanethfs/VanethFileSystem.h"
#include "core/workspace/Workspace.h"
#include "web/Project.h"

std::shared_ptr<hxc::BaseError<>> ZDOSXStandardCloudProjectOpener::openProject(hxc::String const& pubId) {
  if (!_documents) return hxc::makeError("No document opener.");
  auto [item, error] = _fileSystem->makeItemFromPath(pubId);
  // The file system's own error wins; the general message covers a null item that came without
  // one.
  if (error || !item) return error ? error : hxc::makeError("No item for project " + pubId + ".");
  // Only an id the account knows opens: anything else would end in the document controller's
  // failure after the Organiser had closed.
  auto [project, projectError] = _fileSystem->projectFromItem(item);
  if (projectError || !project) return projectError ? projectError : hxc::makeError("No project " + pubId + ".");
  // The call's outcome is not looked at, so the null returned below means the item was handed
  // over, not that a window is open.
  _documents->openItem(item);
  return nullptr;
}

// Nothing is cached: each call walks the application's workspaces again, so the answer follows
// projects as they open and close. Without an application or a file system the list is empty.
std::vector<hxc::String> ZDOSXStandardCloudProjectOpener::openProjectIds(
    std::shared_ptr<zd::VanethFileSystem> const& fileSystem) {
  std::vector<hxc::String> ids;
  auto const app = zd::AppController::thisApplication();
  if (!app || !fileSystem) return ids;
  for (auto const& controller : app->workspaceControllers()) {
    auto const workspace = controller ? controller->workspace() : nullptr;
    auto const item = workspace ? workspace->item() : nullptr;
    // Workspaces on other file systems, local ones for instance, are passed over here, as their
    // paths do not start with a project id.
    if (!item || item->fileSystemIdentifier != fileSystem->identifier()) continue;
    auto const components = item->path.pathComponents();
    if (components.empty()) continue;
    // Keeps one entry per project, in the order first met: paths with the components p1/a, p1/b
    // and p2/c give p1, p2.
    if (std::find(ids.begin(), ids.end(), components.front()) == ids.end()) ids.push_back(components.front());
  }
  return ids;
}

bool ZDOSXStandardCloudProjectOpener::isProjectOpen(hxc::String const& pubId) {
  auto const ids = openProjectIds(_fileSystem);
  return std::find(ids.begin(), ids.end(), pubId) != ids.end();
}

uint64_t ZDOSXStandardCloudProjectOpener::numberOfOpenProjects() { return openProjectIds(_fileSystem).size(); }

std::function<std::shared_ptr<ZDOSXCloudProjectOpener>()>
ZDOSXStandardCloudProjectOpener::provider(std::shared_ptr<ZDOSXDocumentOpener> documents) {
  // The file system is looked up at each call rather than captured, so one provider made early
  // still follows signing in and out. The closure shares ownership of the document opener and
  // passes it to each opener it makes.
  return [documents]() -> std::shared_ptr<ZDOSXCloudProjectOpener> {
    auto const manager = zd::FileSystemManager::globalManager();
    auto const fileSystem = manager ? std::dynamic_pointer_cast<zd::VanethFileSystem>(manager->vanethFileSystem()) : nullptr;
    if (!fileSystem) return nullptr;
    return std::make_shared<ZDOSXStandardCloudProjectOpener>(fileSystem, documents);
  };
}
