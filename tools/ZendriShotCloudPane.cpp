/*
 * Signs an account manager in to a web service on the loopback interface, fetches one project from
 * it and shows that project in the sidebar's cloud pane. The window's constructor works in a fixed
 * order: certificate, service, sign-in, sample metadata, pane. While it waits for the project it
 * drives the Qt event loop itself, up to a time limit. The host object carries the signed-in
 * manager from the sign-in to the pane and to the destructor, which ends the notification
 * listening. If the sign-in fails, the window is still built, with no project in its pane.
 */
#include "tools/ZendriShotCloudPane.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <iostream>
#include <stdlib.h>

#include "common/platform/MemorySecretStore.h"
#include "common/system/AppFolders.h"
#include "common/system/ConnectivityProvider.h"
#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/web/LoopbackNotificationServer.h"
#include "tests/web/LoopbackWebService.h"
#include "ui/sidebar/ZDOSXProjectSidebarVanethView.h"
#include "ui/sidebar/ZDVanethPaneHost.h"
#include "web/APIClient.h"
#include "web/AccountManager.h"
#include "web/Authenticator.h"
#include "web/NotificationClient.h"
#include "web/ProjectManager.h"

namespace {

// The predicate is tested before the clock, so a condition that already holds returns true without
// running an event, and one that comes true in the last pass still counts. Past 15000 ms the
// answer is false. Events have to be processed here because the caller blocks the thread whose
// queue holds the calls posted by dispatchToWindow().
bool cloudShotPump(std::function<bool()> const& predicate) {
  QElapsedTimer timer;
  timer.start();
  while (!predicate()) {
    if (timer.elapsed() > 15000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
  return true;
}

class CloudShotHost : public ZDVanethPaneHost {
public:
  std::shared_ptr<zdw::AccountManager> manager;
  std::shared_ptr<zdw::AccountManager> accountManager() override { return manager; }
  std::shared_ptr<zd::VanethFileSystem> vanethFileSystem() override { return nullptr; }
  void alert(hxc::String const& title, hxc::String const& text) override {
    std::cerr << "zendri-shot: alert: " << title.getStdString() << ": " << text.getStdString() << "\n";
  }
  // The callback is dropped, so an action that waits for the user's consent does not happen in a
  // shot.
  void confirm(hxc::String const&, hxc::String const&, hxc::String const&, hxc::String const&, std::function<void()>) override {}
  void navigateToVanethProject(hxc::String const&) override {}
  void dispatchToWindow(std::function<void()> block) override {
    // Queued even when called on the application's own thread: the block runs at a later turn of
    // the event loop, after the caller has returned.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
  }
};

std::shared_ptr<zdw::Collaboration> cloudShotCollaborator(char const* name, char const* email) {
  auto collaboration = std::make_shared<zdw::Collaboration>();
  collaboration->collaborator_username = hxc::String(name);
  collaboration->collaborator_email = hxc::String(email);
  return collaboration;
}

std::shared_ptr<zdw::Event> cloudShotEvent(char const* type, int64_t date, char const* description) {
  auto event = std::make_shared<zdw::Event>();
  event->event_type = hxc::String(type);
  event->date = date;
  event->description = hxc::String(description);
  return event;
}

// The account's stores go to the scratch folder, never to the user's own; the web client trusts
// the loopback service's certificate. Answers the folder for the certificate.
std::string cloudShotScratch(QTemporaryDir const& folder) {
  ::setenv("HOME", folder.path().toLocal8Bit().constData(), 1);
  ::setenv("XDG_DATA_HOME", folder.filePath("data").toLocal8Bit().constData(), 1);
  ::setenv("XDG_CACHE_HOME", folder.filePath("cache").toLocal8Bit().constData(), 1);
  ::setenv("HXTEST_ENVIRONMENT", "BASTEL", 1);
  return folder.path().toStdString();
}

// Members are built in the order of their declaration, and the initialisers rely on it: the
// scratch folder comes first, then the certificate, whose initialiser also redirects the
// environment, then the service that uses the certificate. Moving _folder below _identity would
// pass an unbuilt folder to cloudShotScratch().
class CloudPaneShotWindow : public zdui::appkit::Window {
public:
  CloudPaneShotWindow(std::string const& scene, double width, double height)
      : Window(hxc::Rect(0, 0, width, height), zdui::appkit::kWindowStyleMaskTitled | zdui::appkit::kWindowStyleMaskClosable),
        _identity(*hxc::test::makeSelfSignedCertificate(cloudShotScratch(_folder), "webservice", "IP:127.0.0.1")),
        _service(_identity) {
    setWindowTitle("Zendri cloud project");
    auto const pubId = _service.projectStore().addProject("Thesis: Coastal Erosion Models");
    auto project = signIn(pubId);
    if (!project) {
      std::cerr << "zendri-shot: the cloud project could not be fetched; the pane shows the import offer\n";
    } else {
      // What the service would list for a project shared for a while.
      project = project->copy().first;
      // The sample values go into the copy, so the object handed out by the project manager keeps
      // what the service sent.
      project->description = hxc::String(
          "Numerical models of shoreline retreat under rising sea levels, with field data from the North Sea coast.");
      project->date_created = 1767225600; // 1 January 2026
      project->collaborations = {cloudShotCollaborator("grace", "grace@example.org"),
                                 cloudShotCollaborator("alan", "alan@example.org"),
                                 cloudShotCollaborator("katherine", "katherine@example.org")};
      // Newest first: the second event is 172800 seconds, two days, older than the first, and the
      // third a further 86400 seconds, one day.
      project->recent_events = {cloudShotEvent("file_name_changed", 1777111200, "results.tex renamed"),
                                cloudShotEvent("collaborator_added", 1776938400, "katherine added"),
                                cloudShotEvent("folder_moved", 1776852000, "figures moved")};
    }
    // Dropped after the sign-in rather than instead of it, so the host still has its manager and
    // the pane shows a signed-in user.
    if (scene == "cloud-import") project = nullptr; // a local project: the offer to import it
    // A project shared with nobody yet: the collaborators' placeholder with its Add button.
    if (scene == "cloud-unshared" && project) project->collaborations.clear();
    auto* pane = new ZDOSXProjectSidebarVanethView(contentView()->bounds(), std::weak_ptr<zd::VanethImportWorkspace>(), project, _host);
    pane->setAutoresizingMask(zdui::appkit::kViewWidthSizable | zdui::appkit::kViewHeightSizable);
    contentView()->addSubview(pane);
  }

  ~CloudPaneShotWindow() override {
    // The manager is null when signIn() gave up early. The body of a destructor runs before the
    // members are destroyed, so the client stops listening while the loopback notification server
    // still exists.
    if (_host->manager) {
      if (auto client = _host->manager->notificationClient()) client->stopListening();
    }
  }

private:
  std::shared_ptr<zdw::Project> signIn(std::string const& pubId) {
    _connectivity = std::make_shared<hxc::ConnectivityProxy>();
    (void)_connectivity->init();
    _connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
    auto client = std::make_shared<zdw::APIClient>();
    (void)client->init(_connectivity, hxc::String(_service.baseURL()));
    (void)client->setTestCertificateAuthorityFile(hxc::String(_identity.certificateFile));
    auto manager = std::make_shared<zdw::AccountManager>();
    zdw::AccountManager::Options options;
    options.secretStore = std::make_shared<hxc::MemorySecretStore>();
    options.notificationHost = hxc::String("127.0.0.1");
    options.notificationPort = _notifications.port();
    // A result that tests true is a failure, here and for signin() below. Both return before the
    // host gets the manager.
    if (manager->init(client, zdw::Authenticator::defaultServiceName(),
                      hxc::baseWebappCacheDirectory().stringByAppendingPathComponent(hxc::String("shot-cloud")), options)) {
      return nullptr;
    }
    // 0 is unanswered, 1 signed in, 2 failed. The callback shares ownership of the counter because
    // it may still come after the wait has timed out and this method has returned.
    auto done = std::make_shared<std::atomic<int>>(0);
    if (manager->signin(hxc::String(_service.account().username), hxc::String(), hxc::String(_service.account().password),
                        [done](std::shared_ptr<hxc::BaseError<>> failure) {
                          if (failure) std::cerr << "zendri-shot: sign-in failed: " << failure->message.getStdString() << "\n";
                          done->store(failure ? 2 : 1);
                        })) {
      return nullptr;
    }
    _host->manager = manager;
    std::shared_ptr<zdw::Project> project;
    (void)cloudShotPump([&] {
      auto projects = manager->projectManagerSnapshot();
      project = projects ? projects->projectByPubId(hxc::String(pubId)) : nullptr;
      // Success of the sign-in alone does not end the wait, since the project may not be listed
      // yet: state 1 with no project keeps pumping until the project turns up or the time is over.
      return done->load() == 2 || project;
    });
    if (!project) std::cerr << "zendri-shot: sign-in state " << done->load() << "\n";
    return project;
  }

  QTemporaryDir _folder;
  hxc::test::TLSIdentity _identity;
  zdw::test::LoopbackWebService _service;
  zdw::test::LoopbackNotificationServer _notifications;
  std::shared_ptr<hxc::ConnectivityProxy> _connectivity;
  std::shared_ptr<CloudShotHost> _host = std::make_shared<CloudShotHost>();
};

} // namespace

bool isCloudPaneShotScene(std::string const& scene) {
  return scene == "cloud" || scene == "cloud-import" || scene == "cloud-unshared";
}

// Blocks during the sign-in, for up to about 15 seconds, and needs the Qt application object to
// exist already.
std::unique_ptr<zdui::appkit::Window> makeCloudPaneShotWindow(std::string const& scene, double width, double height) {
  return std::make_unique<CloudPaneShotWindow>(scene, width, height);
}
