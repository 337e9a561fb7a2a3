// ZDOSXAppDelegate: the session, the projects open now kept for the next launch.
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "common/platform/UserDefaults.h"
#include "common/system/Log.h"
#include "core/app/AppController.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/settings/AlertInstanceManager.h"
#include "core/vanethfs/VanethFileSystem.h"
#include "core/workspace/Workspace.h"
#include "platform/appkit/StringBridge.h"
#include "ui/organiser/ZDOSXCloudProjectOpenerStandard.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/shell/ZDOSXDocumentControllerOpener.h"
#include "web/AccountManager.h"
#include "web/Project.h"
#include "ui/document/ZDOSXDocument.h"
#include "ui/document/ZDOSXDocumentController.h"
#include "ui/projectwindow/ZDOSXMacWorkspaceController.h"
#include "ui/projectwindow/ZDOSXProjectWindow.h"
#include "ui/projectwindow/ZDOSXProjectWindowController.h"
#include "ui/shell/ZDOSXAppDelegate.h"

namespace {

// The cloud project a workspace holds, when it holds one: its root's item lies in the signed-in
// account's cloud-project file system.
std::optional<ZDOSXAppDelegate::CloudSessionProject> zdSessionCloudProject(zd::WorkspaceController& controller) {
  auto const record = controller.workspace();
  auto const item = record ? record->item() : nullptr;
  auto const manager = zd::FileSystemManager::globalManager();
  if (!item || !manager || !manager->isItemVanethItem(item)) {
    return std::nullopt;
  }
  auto const components = item->path.pathComponents();
  if (components.empty()) {
    return std::nullopt;
  }
  ZDOSXAppDelegate::CloudSessionProject project;
  project.fileSystem = zdui::appkit::toQString(item->fileSystemIdentifier);
  project.pubId = zdui::appkit::toQString(components.front());
  if (auto const fileSystem = std::dynamic_pointer_cast<zd::VanethFileSystem>(manager->vanethFileSystem())) {
    if (auto const [found, error] = fileSystem->projectFromItem(item); found) {
      project.title = zdui::appkit::toQString(found->title);
    }
  }
  if (project.title.isEmpty()) {
    project.title = project.pubId;
  }
  return project;
}

// The cloud project whose working copy holds the file (a session stored by an earlier version
// names a cloud project by its root's working copy), as every open decides it.
std::optional<ZDOSXAppDelegate::CloudSessionProject> zdSessionCloudProjectOfPath(QString const& path) {
  auto const item = ZDOSXDocumentController::localItemForPath(path);
  auto const owner = item ? zd::AppController::cloudProjectOfItem(item) : std::nullopt;
  if (!owner) {
    return std::nullopt;
  }
  ZDOSXAppDelegate::CloudSessionProject project;
  project.fileSystem = zdui::appkit::toQString(owner->accountIdentifier);
  project.pubId = zdui::appkit::toQString(owner->projectPubId);
  project.title = zdui::appkit::toQString(owner->title);
  return project;
}

QString zdSessionCloudLine(ZDOSXAppDelegate::CloudSessionProject const& project) {
  QString title = project.title;
  title.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
  return project.fileSystem + QLatin1Char('\t') + project.pubId + QLatin1Char('\t') + title;
}

} // namespace

QStringList ZDOSXAppDelegate::openProjectPaths() const {
  QStringList paths;
  auto app = zd::AppController::thisApplication();
  if (!app) {
    return paths;
  }
  for (auto const& each : app->workspaceControllers()) {
    auto workspace = std::dynamic_pointer_cast<zd::MacWorkspaceController>(each);
    if (workspace && zdSessionCloudProject(*workspace)) {
      continue; // kept as the cloud project it is, never as its working copy
    }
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

std::vector<ZDOSXAppDelegate::CloudSessionProject> ZDOSXAppDelegate::openCloudProjects() const {
  std::vector<CloudSessionProject> projects;
  auto app = zd::AppController::thisApplication();
  if (!app) {
    return projects;
  }
  for (auto const& each : app->workspaceControllers()) {
    auto workspace = std::dynamic_pointer_cast<zd::MacWorkspaceController>(each);
    auto root = workspace ? workspace->rootPlatformDocument() : nullptr;
    if (!root || root->isClosed()) {
      continue;
    }
    if (auto project = zdSessionCloudProject(*workspace);
        project && std::find(projects.begin(), projects.end(), *project) == projects.end()) {
      projects.push_back(*project);
    }
  }
  return projects;
}

std::vector<ZDOSXAppDelegate::CloudSessionProject> ZDOSXAppDelegate::storedOpenCloudProjects() const {
  std::vector<CloudSessionProject> projects;
  QString const stored = QString::fromStdString(_defaults->stringForKey(kOpenCloudProjectsKey).getStdString());
  for (QString const& line : stored.split('\n', Qt::SkipEmptyParts)) {
    QStringList const fields = line.split('\t');
    if (fields.size() < 2 || fields[0].isEmpty() || fields[1].isEmpty()) {
      continue;
    }
    projects.push_back({fields[0], fields[1], fields.size() > 2 && !fields[2].isEmpty() ? fields[2] : fields[1]});
  }
  return projects;
}

QStringList ZDOSXAppDelegate::cloudProjectsAwaitingSignIn() const {
  QStringList titles;
  for (auto const& each : _cloudProjectsAwaitingSignIn) {
    if (!each.asked) {
      titles.push_back(each.title);
    }
  }
  return titles;
}

QStringList ZDOSXAppDelegate::cloudProjectsAskedForBeforeSignIn() const {
  QStringList titles;
  for (auto const& each : _cloudProjectsAwaitingSignIn) {
    if (each.asked) {
      titles.push_back(each.title);
    }
  }
  return titles;
}

void ZDOSXAppDelegate::cloudProjectAwaitsSignIn(zd::CloudProjectReference const& reference, bool anotherAccountSignedIn) {
  CloudSessionProject project;
  project.fileSystem = zdui::appkit::toQString(reference.accountIdentifier);
  project.pubId = zdui::appkit::toQString(reference.projectPubId);
  project.title = zdui::appkit::toQString(reference.title);
  project.asked = true;
  if (anotherAccountSignedIn) {
    zd::UserAlert::alertWithTitleText(
        hxc::String("The cloud project cannot be opened"),
        zdui::appkit::toHXString(QStringLiteral("\u201C%1\u201D belongs to another Zendri Vaneth account than the one "
                                                "signed in. Sign in to that account to open it.")
                                     .arg(project.title)));
    return;
  }
  if (std::find(_cloudProjectsAwaitingSignIn.begin(), _cloudProjectsAwaitingSignIn.end(), project) ==
      _cloudProjectsAwaitingSignIn.end()) {
    _cloudProjectsAwaitingSignIn.push_back(project);
  }
  // The account pane says why it does not open yet. On the next turn: whoever asked (the
  // Organiser's list) may close the Organiser once the open has been asked for.
  std::weak_ptr<ZDOSXAppDelegate> weak = weak_from_this();
  QTimer::singleShot(0, [weak] {
    if (auto self = weak.lock(); self && self->_organiserManager) {
      self->_organiserManager->showOrganiserAndNavigateToVanethAccountPane();
    }
  });
}

void ZDOSXAppDelegate::recordOpenProjects() {
  QStringList const paths = openProjectPaths();
  // The cloud projects open now, and those still waiting for the sign-in: a quit before it
  // keeps them for the launch after.
  std::vector<CloudSessionProject> clouds = openCloudProjects();
  for (auto const& waiting : _cloudProjectsAwaitingSignIn) {
    if (!waiting.asked && std::find(clouds.begin(), clouds.end(), waiting) == clouds.end()) {
      clouds.push_back(waiting);
    }
  }
  QStringList cloudLines;
  for (auto const& each : clouds) {
    cloudLines.push_back(zdSessionCloudLine(each));
  }
  QString const storedClouds = QString::fromStdString(_defaults->stringForKey(kOpenCloudProjectsKey).getStdString());
  if (paths == storedOpenProjectPaths() && cloudLines.join('\n') == storedClouds) {
    return;
  }
  _defaults->setString(kOpenProjectsKey, hxc::String(paths.join('\n').toStdString()));
  _defaults->setString(kOpenCloudProjectsKey, hxc::String(cloudLines.join('\n').toStdString()));
  if (auto error = _defaults->synchronize()) {
    ZDErr("The open projects could not be kept for the next launch: %@", error->message);
  }
}

void ZDOSXAppDelegate::reopenCloudProjectsAwaitingSignIn() {
  if (_cloudProjectsAwaitingSignIn.empty()) {
    return;
  }
  // Signed in, not only an account remembered from the last run (whose file system is there
  // from the start, but whose service refuses it until the user signs in again).
  auto const account = zdw::AccountManager::defaultManager();
  auto const manager = zd::FileSystemManager::globalManager();
  auto const fileSystem =
      manager ? std::dynamic_pointer_cast<zd::VanethFileSystem>(manager->vanethFileSystem()) : nullptr;
  if (!account || !account->signedIn() || !fileSystem || !_documentController) {
    return; // nobody signed in yet
  }
  QString const signedIn = zdui::appkit::toQString(fileSystem->identifier());
  auto const documents = std::make_shared<ZDOSXDocumentControllerOpener>(_documentController);
  ZDOSXStandardCloudProjectOpener opener(fileSystem, documents);
  auto const waiting = std::move(_cloudProjectsAwaitingSignIn);
  _cloudProjectsAwaitingSignIn.clear();
  for (auto const& project : waiting) {
    hxc::String const title = zdui::appkit::toHXString(project.title);
    if (project.fileSystem != signedIn) {
      ZDErr("The cloud project %@ open at the last run belongs to another account; it is not opened again", title);
      continue;
    }
    if (opener.isProjectOpen(zdui::appkit::toHXString(project.pubId))) {
      continue;
    }
    if (auto error = opener.openProject(zdui::appkit::toHXString(project.pubId))) {
      ZDErr("The cloud project %@ open at the last run could not be opened again: %@", title, error->message);
    }
  }
  recordOpenProjects();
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
    // The caret and the pages too: a quit closes no project, so the next launch would show the
    // place of the last jump.
    if (window && workspace) {
      workspace->preserveDisplayStateInCurrentTab();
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
        // Cloud projects that wait for the sign-in: the Organiser's account pane says which.
        if (!self->_cloudProjectsAwaitingSignIn.empty() && self->_organiserManager) {
          self->_organiserManager->showOrganiserAndNavigateToVanethAccountPane();
        }
      }
    }
  };
  int opened = 0;
  // The cloud projects wait for their account's file system (at once when it is there), those an
  // earlier version kept as their working copies' roots too.
  _cloudProjectsAwaitingSignIn = storedOpenCloudProjects();
  QStringList localPaths;
  for (QString const& path : storedOpenProjectPaths()) {
    if (auto const project = zdSessionCloudProjectOfPath(path)) {
      if (std::find(_cloudProjectsAwaitingSignIn.begin(), _cloudProjectsAwaitingSignIn.end(), *project) ==
          _cloudProjectsAwaitingSignIn.end()) {
        _cloudProjectsAwaitingSignIn.push_back(*project);
      }
      continue;
    }
    localPaths.push_back(path);
  }
  reopenCloudProjectsAwaitingSignIn();
  for (QString const& path : localPaths) {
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
        self->reopenCloudProjectsAwaitingSignIn();
        self->recordOpenProjects();
        self->recordWindowStates();
      }
    });
  }
  _sessionTimer->start(1000);
}
