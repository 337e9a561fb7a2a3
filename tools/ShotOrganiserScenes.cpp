/*
 * Stages one Organiser window for a picture, in the state its scene name asks for. The constructor
 * does nearly all of the work: it redirects the environment, fills a context with settings,
 * templates and recent documents, adds an account or a sandbox where the scene needs one, and only
 * then builds the manager from that context and shows the window. The account scenes sign in over
 * the network code against servers in this same process, so the event loop is pumped while they
 * wait. The create sheet comes later, through showOverlay, and the destructor takes the parts down
 * in the reverse order of their use.
 */
#include "tools/ShotOrganiserScenes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QThread>
#include <atomic>
#include <iostream>
#include <stdlib.h>

#include "common/platform/MemorySecretStore.h"
#include "common/system/AppFolders.h"
#include "common/system/ConnectivityProvider.h"
#include "core/app/AppState.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/filesystems/FileSystemManager.h"
#include "core/filesystems/LocalSharedFileSystemCache.h"
#include "core/filesystems/LocalSharedLocationServices.h"
#include "core/libraries/TemplateManager.h"
#include "core/settings/Settings.h"
#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/web/LoopbackNotificationServer.h"
#include "tests/web/LoopbackWebService.h"
#include "ui/kit/tabs/ZDOSXTabView.h"
#include "ui/organiser/ZDOSXOrganiser.h"
#include "ui/organiser/ZDOSXOrganiserPanes.h"
#include "ui/organiser/ZDOSXVanethProjectsView.h"
#include "ui/organiser/ZDOSXVanethUtils.h"
#include "ui/shared/ZDOSXSSBUtils.h"
#include "web/APIClient.h"
#include "web/AccountManager.h"
#include "web/Authenticator.h"
#include "web/NotificationClient.h"
#include "web/ProjectManager.h"

namespace {

// Runs the event loop in short turns until the predicate holds, so that work queued for this
// thread goes on while the caller waits. The predicate is tested before the clock, so one that
// already holds returns true without handling an event; false means that 15 seconds went by.
bool galleryOrganiserPump(std::function<bool()> const& predicate) {
  QElapsedTimer timer;
  timer.start();
  while (!predicate()) {
    if (timer.elapsed() > 15000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

std::shared_ptr<zd::Template> galleryOrganiserTemplate(char const* title) {
  auto templ = std::make_shared<zd::Template>();
  templ->safeInit(hxc::String(title), hxc::String("\\documentclass{article}"), hxc::String("tex"));
  return templ;
}

} // namespace

// The loopback web service, signed in as its one account, with a few projects.
struct GalleryOrganiser::Web {
  explicit Web(QString const& folder)
      : identity(*hxc::test::makeSelfSignedCertificate(folder.toStdString(), "webservice", "IP:127.0.0.1")), service(identity) {
    // The wait at the end of this constructor counts to four projects, so a title added or removed
    // here needs the same change there.
    for (char const* title : {"Thesis: Coastal Erosion Models", "Lecture Notes in Topology", "Grant Proposal 2027", "Beamer Talk for the Seminar"})
      (void)service.projectStore().addProject(title);
    connectivity = std::make_shared<hxc::ConnectivityProxy>();
    (void)connectivity->init();
    // The status is stated outright, so the scene does not depend on what init sets.
    connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
    auto client = std::make_shared<zdw::APIClient>();
    (void)client->init(connectivity, hxc::String(service.baseURL()));
    (void)client->setTestCertificateAuthorityFile(hxc::String(identity.certificateFile));
    manager = std::make_shared<zdw::AccountManager>();
    zdw::AccountManager::Options options;
    // The password is kept in memory for the life of the scene and does not reach a store on the
    // user's desktop.
    options.secretStore = std::make_shared<hxc::MemorySecretStore>();
    options.notificationHost = hxc::String("127.0.0.1");
    // The port is asked of the running server and not fixed here.
    options.notificationPort = notifications.port();
    if (auto error = manager->init(client, zdw::Authenticator::defaultServiceName(),
                                   hxc::baseWebappCacheDirectory().stringByAppendingPathComponent(hxc::String("shot")), options)) {
      std::cerr << "zendri-shot: the account could not be made: " << error->message.getStdString() << "\n";
      // A null manager is how a failure is told: the context then gets no account, and the
      // destructor tests for it.
      manager.reset();
      return;
    }
    // 0 means still waiting, 1 signed in, 2 failed. The callback shares ownership, because it may
    // still come after the wait has timed out and this constructor has returned; the atomic lets
    // it come from another thread.
    auto done = std::make_shared<std::atomic<int>>(0);
    if (auto error = manager->signin(hxc::String(service.account().username), hxc::String(), hxc::String(service.account().password),
                                     [done](std::shared_ptr<hxc::BaseError<>> failure) {
                                       if (failure) std::cerr << "zendri-shot: sign-in failed: " << failure->message.getStdString() << "\n";
                                       done->store(failure ? 2 : 1);
                                     })) {
      std::cerr << "zendri-shot: sign-in failed: " << error->message.getStdString() << "\n";
      return;
    }
    (void)galleryOrganiserPump([&] {
      // A sign-in that succeeded does not end the wait by itself, since the project list may
      // arrive later: done at 1 with no projects keeps waiting, done at 1 with four ends it. A
      // failure ends it at once. After a timeout the scene goes on with whatever has arrived.
      auto projects = manager->projectManagerSnapshot();
      return done->load() == 2 || (projects && projects->projects().size() == 4);
    });
  }
  // Listening stops while the notification server is still there: the members go only after this
  // body, the manager first and the servers after it.
  ~Web() {
    if (manager) {
      if (auto client = manager->notificationClient()) client->stopListening();
    }
  }
  // Must stay declared before service, which is built from it; members are initialised in the
  // order of their declaration.
  hxc::test::TLSIdentity identity;
  zdw::test::LoopbackWebService service;
  zdw::test::LoopbackNotificationServer notifications;
  std::shared_ptr<hxc::ConnectivityProxy> connectivity;
  std::shared_ptr<zdw::AccountManager> manager;
};

// The constructor compares against these same names. A name accepted here without a branch there
// would show the plain Organiser.
bool GalleryOrganiser::isScene(std::string const& scene) {
  return scene == "organiser" || scene == "organiser-signed-out" || scene == "organiser-signed-in" || scene == "organiser-create-sheet" ||
         scene == "organiser-files" || scene == "organiser-update";
}

GalleryOrganiser::GalleryOrganiser(std::string const& scene) : _scene(scene) {
  // The account's stores go to the scratch folder, never to the user's own.
  ::setenv("HOME", _folder.path().toLocal8Bit().constData(), 1);
  ::setenv("XDG_DATA_HOME", _folder.filePath("data").toLocal8Bit().constData(), 1);
  ::setenv("XDG_CACHE_HOME", _folder.filePath("cache").toLocal8Bit().constData(), 1);
  // The loopback service's certificate is trusted only in the test build mode.
  ::setenv("HXTEST_ENVIRONMENT", "BASTEL", 1);
  ZDOSXOrganiserContext context;
  context.settings = zd::Settings::createFromPath(hxc::String(_folder.filePath("zendri.settings.json").toStdString()));
  context.appState = std::make_shared<zd::AppState>();
  context.templates = {galleryOrganiserTemplate("Blank LaTeX Document"), galleryOrganiserTemplate("Article"),
                       galleryOrganiserTemplate("Letter")};
  // Alerts are dropped, so none can come up over the window in the picture.
  context.queueAlert = [](QString const&, QString const&) {};
  // The files are really written, so the recent entries point at documents that exist. The grants
  // of "organiser-files" below name places from this list too.
  for (char const* path : {"papers/erosion/main.tex", "teaching/topology/notes.tex", "papers/grant/main.tex", "letters/reference.tex"}) {
    QString const full = _folder.filePath(QString::fromLatin1(path));
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (file.open(QIODevice::WriteOnly)) file.write("\\documentclass{article}");
    auto item = std::make_shared<zd::FileSystemItem>();
    item->safeInit(hxc::String(full.toStdString()), zd::FileSystem::kIdentifierLocal);
    context.appState->promoteRecentItem(item);
  }
  // Only these two scenes need an account; the others are spared the servers and a sign-in wait of
  // up to 15 seconds.
  if (scene == "organiser-signed-in" || scene == "organiser-create-sheet") {
    // The folder has to exist before Web is built, as its constructor hands it to the certificate
    // maker.
    QDir().mkpath(_folder.filePath("certificate"));
    _web = std::make_unique<Web>(_folder.filePath("certificate"));
    context.accountManager = _web->manager;
  }
  if (scene == "organiser-files") {
    // The sandbox switch forced on over a private grant list (Linux has no sandbox).
    _grants = std::make_shared<zd::LocalSharedFileSystemCache>();
    (void)_grants->init(hxc::String(_folder.filePath("grants.json").toStdString()));
    zd::FileSystemManager::Services services;
    services.sharedLocations = std::make_shared<zd::LocalSharedLocationServices>(_grants);
    services.sandboxEnabled = [] { return true; };
    auto manager = std::make_shared<zd::FileSystemManager>();
    (void)manager->init(services);
    ZDOSXSSBUtils::Environment environment;
    // The file system manager and these utilities each ask a switch of their own, so both are made
    // to answer true.
    environment.sandboxed = [] { return true; };
    environment.manager = manager;
    // This is set on the class and not on an object, so it outlasts this scene until the
    // destructor puts an empty one back. It comes before the registration below, which is to work
    // with the private manager.
    ZDOSXSSBUtils::setEnvironment(environment);
    std::vector<hxc::String> granted;
    // Two folders and a single file, so that the list shows both kinds of grant.
    for (char const* path : {"papers", "teaching/topology", "letters/reference.tex"}) {
      granted.push_back(hxc::String(_folder.filePath(QString::fromLatin1(path)).toStdString()));
    }
    (void)ZDOSXSSBUtils::registerURLsIfNeccessary(granted);
    context.sharedLocationsCache = _grants;
    context.sandboxed = true;
  }
  _manager = std::make_unique<ZDOSXOrganiserManager>(context);
  _manager->showOrganiser();
  auto* window = _manager->organiser()->window();
  if (scene == "organiser-signed-out" || scene == "organiser-signed-in") _manager->showOrganiserAndNavigateToVanethAccountPane();
  // Indices count from zero, so this is the second tab; a change in the order of the tabs has to
  // be followed here.
  if (scene == "organiser-files") window->rightPane()->tabView()->setCurrentTabIndex(1);
  if (scene == "organiser-update") {
    auto pending = std::make_shared<ZDOSXPendingUpdateItem>();
    pending->title = QStringLiteral("Zendri 3.2");
    _manager->setPendingUpdateItem(pending);
  }
  if (scene == "organiser-signed-in" || scene == "organiser-create-sheet") {
    auto* tabs = window->rightPane()->tabView();
    // The last tab, whatever their number: with three tabs the index is 2. The size is made signed
    // before the subtraction, so that no tabs would give -1 and not a huge number.
    tabs->setCurrentTabIndex(static_cast<int64_t>(tabs->tabs().size()) - 1);
    if (auto* projects = window->rightPane()->vanethProjectsView()) {
      // The list is refreshed first, because the selection is taken from the cached projects. With
      // none, as after a failed sign-in, nothing is selected.
      projects->refreshList();
      if (!projects->cachedProjects().empty()) projects->selectProject(projects->cachedProjects().front(), false);
    }
  }
}

// The sheet stands on the manager's window, so it goes first; if the window has already deleted
// it, the QPointer is null and the delete does nothing. The manager goes before the web service
// whose account it uses. The scratch folder is a member and is removed after all of these.
GalleryOrganiser::~GalleryOrganiser() {
  delete _overlay.data();
  _manager.reset();
  _web.reset();
  if (_grants) ZDOSXSSBUtils::setEnvironment({});
}

zdui::appkit::Window* GalleryOrganiser::window() const { return _manager->organiser() ? _manager->organiser()->window() : nullptr; }

// Opens the create sheet and fills in its two fields without submitting it. The projects view is
// fetched only as a condition: without it there is no sheet. The result is null for every other
// scene, and _overlay merely watches the sheet, so that the destructor can tell whether it still
// exists.
QWidget* GalleryOrganiser::showOverlay() {
  if (_scene != "organiser-create-sheet" || !window()) return nullptr;
  auto* projects = _manager->organiser()->window()->rightPane()->vanethProjectsView();
  if (projects == nullptr) return nullptr;
  auto sheet = ZDOSXVanethUtils::attemptToCreateNewProject(window(), _manager->context(), nullptr, {});
  if (!sheet) return nullptr;
  sheet->titleField()->setText(QStringLiteral("Conference Paper"));
  sheet->descriptionField()->setPlainText(QStringLiteral("With Ada and Grace"));
  _overlay = sheet.data();
  return sheet.data();
}
