// The default load callbacks: the project window for every opened project.
#include "ui/projectwindow/ZDOSXProjectWindowLoadCallbacks.h"

#include "core/workspace/WorkspaceController.h"
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"

namespace zdosx {

zd::AppController::LoadCallback projectWindowPartialLoadCallback(std::shared_ptr<ZDProjectWindowContext const> context) {
  return [context](std::shared_ptr<zd::AppWorkspaceController> controller, std::shared_ptr<hxc::BaseError<>> error) {
    (void)error; // the application controller decides whether a failed open reaches here
    auto platform = std::dynamic_pointer_cast<zd::MacWorkspaceController>(controller);
    if (!platform) {
      return;
    }
    auto windowController = ZDOSXProjectWindowController::makeWithWorkspaceController(platform, context);
    if (!windowController) {
      return;
    }
    platform->setAssociatedWindowController(windowController);
    windowController->showWindow();
  };
}

zd::AppController::LoadCallback projectWindowFullLoadCallback() {
  return [](std::shared_ptr<zd::AppWorkspaceController>, std::shared_ptr<hxc::BaseError<>>) {};
}

void releaseProjectWindows() {
  auto app = zd::AppController::thisApplication();
  if (!app) {
    return;
  }
  for (auto const& controller : app->workspaceControllers()) {
    if (auto platform = std::dynamic_pointer_cast<zd::MacWorkspaceController>(controller)) {
      // Its documents let go of the window too, which then ends while the application is whole.
      if (auto window = platform->associatedWindowController()) {
        window->leaveDocuments();
      }
      platform->setAssociatedWindowController(nullptr);
    }
  }
}

} // namespace zdosx
