/*
 * Ties the program to the desktop portals of a Flatpak sandbox. install() puts the document portal
 * in place as the process's store and records the bus, which runPanel() later uses for its file
 * chooser requests; uninstall() undoes both. ensureProjectFolderAccess() turns a project path into
 * the path to open: it looks for a grant by host path, then for one by the path as given, and only
 * then shows the panel through ZDOSXSSBUtils. When the panel has been answered it repeats the
 * first lookup, so the result comes from the registered grants and not from the chosen paths.
 */
#include "ui/shared/ZDOSXSandboxPortals.h"

#include <QFileInfo>
#include <cstdlib>

#include "common/core/Streams.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "core/settings/SandboxFlag.h"
#include "platform/appkit/StringBridge.h"
#include "platform/portal/DocumentPortal.h"
#include "platform/portal/FileChooserPortal.h"
#include "platform/sandbox/DocumentStore.h"
#include "ui/shared/ZDOSXOrganiserContext.h"

namespace {

// The two fields change together: install() fills them once the portal has answered, and
// uninstall() resets both. QDBusConnection has no default constructor, hence the explicit
// initialiser.
struct ZDSandboxPortalState {
  bool installed = false;
  QDBusConnection bus{QString()};
};

// Held in a function-local static, so no bus object is built before the first call.
ZDSandboxPortalState& zdSandboxPortalState() {
  static ZDSandboxPortalState state;
  return state;
}

// A path without a parent part gives the root, so the grant lookups and the panel never get an
// empty folder.
hxc::String zdSandboxParentFolder(hxc::String const& path) {
  hxc::String const folder = path.stringByDeletingLastPathComponent();
  return folder.length() > 0 ? folder : hxc::String("/");
}

} // namespace

bool ZDOSXSandboxPortals::installForProcess() {
  if (!zd::macOSSandboxEnabled()) {
    return false;
  }
  if (installed()) {
    return true; // reached earlier over another bus (a test's)
  }
  char const* identifier = std::getenv("FLATPAK_ID");
  bool const reached = install(QDBusConnection::sessionBus(), QString::fromUtf8(identifier != nullptr ? identifier : ""));
  if (!reached) {
    hxc::cerr << "ZDOSXSandboxPortals: the document portal does not answer; granted folders are kept as plain paths."
              << std::endl;
  }
  return reached;
}

bool ZDOSXSandboxPortals::install(QDBusConnection bus, QString const& applicationId) {
  if (!zd::macOSSandboxEnabled()) {
    return false;
  }
  // Nothing is stored until the connection succeeds, so a failed attempt leaves an earlier
  // installation as it was.
  auto portal = zdui::portal::DocumentPortal::connect(bus, applicationId);
  if (!portal) {
    return false;
  }
  zd::sandbox::setDocumentStore(std::move(portal));
  auto& state = zdSandboxPortalState();
  state.bus = std::move(bus);
  state.installed = true;
  return true;
}

void ZDOSXSandboxPortals::uninstall() {
  zd::sandbox::setDocumentStore(nullptr);
  auto& state = zdSandboxPortalState();
  state.installed = false;
  state.bus = QDBusConnection(QString());
}

bool ZDOSXSandboxPortals::installed() { return zdSandboxPortalState().installed; }

void ZDOSXSandboxPortals::runPanel(ZDOSXSSBUtils::PanelRequest const& request, std::function<void(bool, QStringList)> done) {
  zdui::portal::FileChooserPortal::Request chooser;
  chooser.title = request.message;
  chooser.acceptLabel = request.prompt;
  // The chooser runs outside the sandbox: it can choose files or folders, not both, and folders
  // are what a project needs.
  chooser.directory = request.canSelectFolders;
  chooser.multiple = request.allowsMultipleSelection;
  // The chooser knows host paths only, so the start folder is translated; with none given, the
  // request's own default stays.
  if (!request.startFolder.isEmpty()) {
    chooser.currentFolder = zdui::appkit::toQString(zd::sandbox::hostPathOf(zdui::appkit::toHXString(request.startFolder)));
  }
  zdui::portal::FileChooserPortal::openFile(zdSandboxPortalState().bus, chooser,
                                            [done = std::move(done)](zdui::portal::FileChooserPortal::Answer answer) {
                                              using Outcome = zdui::portal::FileChooserPortal::Answer::Outcome;
                                              // A failure and a cancellation both reach done as
                                              // false; only the failure is logged.
                                              if (answer.outcome == Outcome::failed) {
                                                hxc::cerr << "ZDOSXSandboxPortals: the file chooser failed: "
                                                          << answer.problem.toStdString() << std::endl;
                                              }
                                              done(answer.outcome == Outcome::chosen, answer.paths);
                                            });
}

QString ZDOSXSandboxPortals::grantedPathForProjectFile(QString const& path) {
  // Only the folder is looked up, and the file name is put back afterwards. For the host path
  // /home/u/thesis/main.tex, if the cache answers /grant/thesis for /home/u/thesis, the result is
  // /grant/thesis/main.tex. Whether the file exists there is not tested.
  hxc::String const host = zd::sandbox::hostPathOf(zdui::appkit::toHXString(path));
  hxc::String const folder = zd::LocalSharedFileSystemCache::globalCache()->grantedPathForHostPath(zdSandboxParentFolder(host));
  if (folder.length() == 0) {
    return {};
  }
  return zdui::appkit::toQString(folder.stringByAppendingPathComponent(host.lastPathComponent()));
}

void ZDOSXSandboxPortals::ensureProjectFolderAccess(QString const& path, std::function<void(QString const&)> then) {
  // In these cases then runs before this method returns, so callers must be ready for an immediate
  // answer.
  if (!installed() || !zd::macOSSandboxEnabled() || !ZDOSXSSBUtils::sandboxed() || path.isEmpty()) {
    then(path);
    return;
  }
  QString const granted = grantedPathForProjectFile(path);
  if (!granted.isEmpty()) {
    then(granted);
    return;
  }
  // A folder granted without a host path (an older portal) still holds the file by its own path.
  auto const lookup = zd::LocalSharedFileSystemCache::globalCache()->registeredURLForVirtualPath(
      zdSandboxParentFolder(zdui::appkit::toHXString(path)));
  if (!lookup.error) {
    then(path);
    return;
  }
  SSBSeekingPanelParams params;
  params.path = zdSandboxParentFolder(zdui::appkit::toHXString(path));
  params.canSelectFiles = false;
  params.canSelectFolders = true;
  params.allowsMultipleSelection = false;
  params.openSelectedFile = false;
  // Looked up again because the user may have picked a folder that does not hold the project; the
  // path is then passed on unchanged. Both closures hold copies, as the panel outlives this call.
  params.completion = [path, then](std::vector<bool>) {
    QString const now = grantedPathForProjectFile(path);
    then(now.isEmpty() ? path : now);
  };
  params.cancellation = [path, then] { then(path); };
  ZDOSXSSBUtils::presentSSBSeekingPanel(std::move(params));
}
