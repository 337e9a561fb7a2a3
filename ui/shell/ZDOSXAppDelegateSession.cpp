// ZDOSXAppDelegate: the session, the projects open now kept for the next launch.
#include <QFileInfo>
#include <QTimer>

#include "common/platform/UserDefaults.h"
#include "common/system/Log.h"
#include "core/app/AppController.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"

QStringList ZDOSXAppDelegate::openProjectPaths() const {
  QStringList paths;
  auto app = zd::AppController::thisApplication();
  if (!app) {
    return paths;
  }
  for (auto const& each : app->workspaceControllers()) {
    auto workspace = std::dynamic_pointer_cast<zd::MacWorkspaceController>(each);
    auto root = workspace ? workspace->rootPlatformDocument() : nullptr;
    if (root && !root->isUntitled() && !root->isClosed() && !paths.contains(root->filePath())) {
      paths.push_back(root->filePath());
    }
  }
  return paths;
}

QStringList ZDOSXAppDelegate::storedOpenProjectPaths() const {
  return QString::fromStdString(_defaults->stringForKey(kOpenProjectsKey).getStdString()).split('\n', Qt::SkipEmptyParts);
}

void ZDOSXAppDelegate::recordOpenProjects() {
  QStringList const paths = openProjectPaths();
  if (paths == storedOpenProjectPaths()) {
    return;
  }
  _defaults->setString(kOpenProjectsKey, hxc::String(paths.join('\n').toStdString()));
  if (auto error = _defaults->synchronize()) {
    ZDErr("The open projects could not be kept for the next launch: %@", error->message);
  }
}

void ZDOSXAppDelegate::recordWindowStates() {
  auto app = zd::AppController::thisApplication();
  if (!app) {
    return;
  }
  for (auto const& each : app->workspaceControllers()) {
    auto workspace = std::dynamic_pointer_cast<zd::MacWorkspaceController>(each);
    auto controller = workspace ? workspace->associatedWindowController() : nullptr;
    auto* window = controller ? controller->zdWindow() : nullptr;
    // Only a window on screen has a frame of the user's; one being made has not been given its
    // saved frame yet, and a hidden one has none to keep.
    if (window && window->isVisible() && !window->isMinimized() && workspace->workspace()) {
      window->preserveWindowStateInWorkspace(workspace->workspace());
    }
  }
}

int ZDOSXAppDelegate::reopenStoredProjects() {
  // The session is recorded again only once every project asked for has opened (or failed):
  // until then the stored list still names the ones under way.
  auto waiting = std::make_shared<int>(1);
  std::weak_ptr<ZDOSXAppDelegate> weak = weak_from_this();
  auto answered = [weak, waiting] {
    if (--*waiting == 0) {
      if (auto self = weak.lock()) {
        self->_startRecordingSession();
      }
    }
  };
  int opened = 0;
  for (QString const& path : storedOpenProjectPaths()) {
    if (!QFileInfo(path).isFile()) {
      ZDErr("The project %@ open at the last run is gone; it is not opened again", hxc::String(path.toStdString()));
      continue;
    }
    if (auto item = ZDOSXDocumentController::localItemForPath(path); item && _documentController) {
      ++*waiting;
      _documentController->performFullOpenWithUIForItem(item, nullptr, [answered](auto, auto, auto) { answered(); });
      ++opened;
    }
  }
  answered();
  return opened;
}

void ZDOSXAppDelegate::_startRecordingSession() {
  if (!_sessionTimer) {
    _sessionTimer = std::make_unique<QTimer>();
    std::weak_ptr<ZDOSXAppDelegate> weak = weak_from_this();
    QObject::connect(_sessionTimer.get(), &QTimer::timeout, [weak] {
      if (auto self = weak.lock()) {
        self->recordOpenProjects();
        self->recordWindowStates();
      }
    });
  }
  _sessionTimer->start(1000);
}
