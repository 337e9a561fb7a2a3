// The default load callbacks: the project window for every opened project.
#include "ui/projectwindow/ZDOSXProjectWindowLoadCallbacks.h"

#include "core/workspace/WorkspaceController.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#if __has_include("ui/projectwindow/ZDOSXMacWorkspaceController.h")
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"
#define ZD_PROJECT_WINDOW_ASSOCIATED 1
#else
#include <QCoreApplication>
#include <vector>

#include "ui/shell/ZDOSXMacWorkspaceController.h"
#endif

namespace zdosx {

#ifndef ZD_PROJECT_WINDOW_ASSOCIATED
namespace {
// Until the platform workspace controller keeps its window controller itself; the windows go
// before the application object does.
std::vector<std::shared_ptr<ZDOSXProjectWindowController>>& zdProjectWindowKeeper() {
  static std::vector<std::shared_ptr<ZDOSXProjectWindowController>> kept;
  static bool const cleared = [] {
    if (auto* application = QCoreApplication::instance()) {
      QObject::connect(application, &QCoreApplication::aboutToQuit, [] { zdProjectWindowKeeper().clear(); });
      QObject::connect(application, &QObject::destroyed, [] { zdProjectWindowKeeper().clear(); });
    }
    return true;
  }();
  (void)cleared;
  return kept;
}
} // namespace
#endif

zd::AppController::LoadCallback projectWindowPartialLoadCallback() {
  return [](std::shared_ptr<zd::AppWorkspaceController> controller, std::shared_ptr<hxc::BaseError<>> error) {
    (void)error; // the application controller decides whether a failed open reaches here
    auto platform = std::dynamic_pointer_cast<zd::MacWorkspaceController>(controller);
    if (!platform) {
      return;
    }
    auto windowController = ZDOSXProjectWindowController::makeWithWorkspaceController(platform);
    if (!windowController) {
      return;
    }
#ifdef ZD_PROJECT_WINDOW_ASSOCIATED
    platform->setAssociatedWindowController(windowController);
#else
    zdProjectWindowKeeper().push_back(windowController);
#endif
    windowController->showWindow();
  };
}

zd::AppController::LoadCallback projectWindowFullLoadCallback() {
  return [](std::shared_ptr<zd::AppWorkspaceController>, std::shared_ptr<hxc::BaseError<>>) {};
}

} // namespace zdosx
