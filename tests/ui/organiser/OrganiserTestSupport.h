// What the Organiser's tests share: a context over private stores (settings file, application
// state, templates), openers and alert and question hooks that record what they were asked, a
// bounded wait that turns the event loop, and a web account against the loopback web service
// and notification server.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/platform/MemorySecretStore.h"
#include "common/system/AppFolders.h"
#include "common/system/ConnectivityProvider.h"
#include "common/system/FileUtilities.h"
#include "core/app/AppState.h"
#include "core/filesystems/FileSystem.h"
#include "core/filesystems/FileSystemItem.h"
#include "core/libraries/TemplateManager.h"
#include "core/settings/Settings.h"
#include "tests/common/system/LoopbackHTTPServer.h"
#include "tests/web/LoopbackNotificationServer.h"
#include "tests/web/LoopbackWebService.h"
#include "ui/shared/ZDOSXOrganiserContext.h"
#include "web/APIClient.h"
#include "web/AccountManager.h"
#include "web/Authenticator.h"
#include "web/NotificationClient.h"

namespace zdorgtest {

// Turns the event loop until the predicate holds; false after 20 s.
inline bool pumpUntil(std::function<bool()> const& predicate, int milliseconds = 20000) {
  // The predicate is tested before the clock, so a condition that already holds returns true
  // without a turn, and one met during the last turn still counts even if the time has run out.
  // The limit is checked only between turns: a handler that blocks can stretch the wait beyond it.
  QElapsedTimer timer;
  timer.start();
  while (!predicate()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Keeps the wait from spinning at full load when no event is pending.
    QThread::msleep(1);
  }
  return true;
}

// For checks that nothing happened, where there is no condition to wait for. Several turns are
// made because handling one event can post another. It does not wait for time to pass, so a slow
// reply or timer may still be outstanding afterwards.
inline void pumpEvents() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

class RecordingDocumentOpener : public ZDOSXDocumentOpener {
public:
  // A null item is recorded as an empty string, so the call still shows in the count.
  void openItem(std::shared_ptr<zd::FileSystemItem> const& item) override { opened.push_back(item ? item->path.getStdString() : std::string()); }
  void openDocumentWithPanel() override { ++panels; }
  void createUntitledDocumentFromTemplate(std::shared_ptr<zd::Template> const& templ,
                                          std::function<void(std::shared_ptr<hxc::BaseError<>>)> completion) override {
    // The request is recorded even when failCreate makes it fail. The completion runs before this
    // call returns, so callers see the outcome without turning the event loop.
    created.push_back(templ ? templ->templateTitle().getStdString() : std::string());
    if (completion) completion(failCreate ? hxc::makeError(hxc::String("The template could not be read.")) : nullptr);
  }
  std::vector<std::string> opened;
  std::vector<std::string> created;
  int panels = 0;
  bool failCreate = false;
};

// The test fills known and openInWindows itself. Opening a project does not add it to
// openInWindows, so a test that needs an open project has to insert its id there.
class RecordingCloudProjectOpener : public ZDOSXCloudProjectOpener {
public:
  std::shared_ptr<hxc::BaseError<>> openProject(hxc::String const& pubId) override {
    // Only successful openings reach opened: with known = {"a"}, asking for "b" returns the error
    // and leaves opened as it was.
    if (!known.contains(pubId.getStdString())) return hxc::makeError(hxc::String("No such project."));
    opened.push_back(pubId.getStdString());
    return nullptr;
  }
  bool isProjectOpen(hxc::String const& pubId) override { return openInWindows.contains(pubId.getStdString()); }
  uint64_t numberOfOpenProjects() override { return openInWindows.size(); }
  std::set<std::string> known;
  std::set<std::string> openInWindows;
  std::vector<std::string> opened;
};

struct RecordedAlert {
  std::string title;
  std::string text;
};

// The hooks capture this fixture, so it must outlive every pane or view that can still call them.
struct OrganiserFixture {
  OrganiserFixture() {
    settings = zd::Settings::createFromPath(hxc::String(folder.filePath("zendri.settings.json").toStdString()));
    appState = std::make_shared<zd::AppState>();
    context.appState = appState;
    context.settings = settings;
    context.templates = {makeTemplate("Blank LaTeX Document", "tex"), makeTemplate("Article", "tex"), makeTemplate("Notes", "md")};
    context.documentOpener = documentOpener;
    // Both flags are read at each call, not when the context is built, so a test can change them
    // while a pane is already showing.
    context.cloudProjectOpener = [this] { return cloudOpenerAvailable ? cloudOpener : nullptr; };
    context.cloudProjectsOpen = [this] { return coreHasCloudProjectsOpen; };
    context.queueAlert = [this](QString const& title, QString const& text) { alerts.push_back({title.toStdString(), text.toStdString()}); };
    // Replies at once with the answer set beforehand and ignores the button list, so a test must
    // set answer before the action that asks.
    context.askQuestion = [this](QString const& title, QString const& text, std::vector<QString> const&) {
      questions.push_back({title.toStdString(), text.toStdString()});
      return answer;
    };
    context.revealPath = [this](QString const& path) { revealed.push_back(path.toStdString()); };
    context.openURL = [this](QString const& url) { urls.push_back(url.toStdString()); };
    context.closeOrganiser = [this] { ++closes; };
  }

  // Static, so a test can make a template without a fixture. The body is the same LaTeX line
  // whatever the extension.
  static std::shared_ptr<zd::Template> makeTemplate(char const* title, char const* extension) {
    auto templ = std::make_shared<zd::Template>();
    templ->safeInit(hxc::String(title), hxc::String("\\documentclass{article}"), hxc::String(extension));
    return templ;
  }

  // A file in the fixture's folder (folders made), listed as a recent item.
  std::shared_ptr<zd::FileSystemItem> addRecentFile(QString const& relative, bool create = true) {
    QString const path = folder.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // With create false the folders are still made but the file is not, which gives a recent item
    // whose path does not exist.
    if (create) {
      QFile file(path);
      (void)file.open(QIODevice::WriteOnly);
      file.write("x");
    }
    auto item = std::make_shared<zd::FileSystemItem>();
    item->safeInit(hxc::String(path.toStdString()), zd::FileSystem::kIdentifierLocal);
    appState->promoteRecentItem(item);
    return item;
  }

  // Declared first and so destroyed last: the folder is still there while the settings and state
  // are released.
  QTemporaryDir folder;
  std::shared_ptr<zd::Settings> settings;
  std::shared_ptr<zd::AppState> appState;
  std::shared_ptr<RecordingDocumentOpener> documentOpener = std::make_shared<RecordingDocumentOpener>();
  std::shared_ptr<RecordingCloudProjectOpener> cloudOpener = std::make_shared<RecordingCloudProjectOpener>();
  bool cloudOpenerAvailable = true;
  // The application core's answer to whether a cloud project is open.
  bool coreHasCloudProjectsOpen = false;
  ZDOSXOrganiserContext context;
  std::vector<RecordedAlert> alerts;
  std::vector<RecordedAlert> questions;
  // The index of the button chosen, whose meaning depends on the question: 0 confirms a project's
  // deletion, but cancels signing out with unsent changes.
  int answer = 0;
  std::vector<std::string> revealed;
  std::vector<std::string> urls;
  int closes = 0;
};

// The loopback web service with its certificate, and account managers over it.
struct WebAccountFixture {
  WebAccountFixture()
      : identity(*hxc::test::makeSelfSignedCertificate(certificateFolder.path().toStdString(), "webservice", "IP:127.0.0.1")),
        service(identity) {
    // One proxy serves all managers made here, so setting it offline affects each of them.
    connectivity = std::make_shared<hxc::ConnectivityProxy>();
    (void)connectivity->init();
    connectivity->setConnectionStatus(hxc::ConnectivityProvider::kOnline);
    // The fixture's address keeps fixtures alive at the same time in one process apart. A later
    // fixture can get the same address, so any leftover folder is deleted before use.
    cacheRoot = hxc::baseWebappCacheDirectory().stringByAppendingPathComponent(
        hxc::String("organiser-" + std::to_string(reinterpret_cast<uintptr_t>(this))));
    (void)hxc::deletePath(cacheRoot);
  }
  ~WebAccountFixture() {
    // Listening stops while the notification server still exists. A manager may have no
    // notification client, hence the check.
    for (auto const& manager : managers) {
      if (auto client = manager->notificationClient()) client->stopListening();
    }
    managers.clear();
    (void)hxc::deletePath(cacheRoot);
  }

  // secrets: where the credentials go (a store in memory unless given).
  std::shared_ptr<zdw::AccountManager> makeManager(std::shared_ptr<hxc::SecretStore> secrets = nullptr) {
    // Each manager gets its own client, but all share the connectivity, cache root and both
    // servers. The certificate is self-signed, so the client is given its file as the authority.
    auto client = std::make_shared<zdw::APIClient>();
    (void)client->init(connectivity, hxc::String(service.baseURL()));
    (void)client->setTestCertificateAuthorityFile(hxc::String(identity.certificateFile));
    auto manager = std::make_shared<zdw::AccountManager>();
    zdw::AccountManager::Options options;
    // The default keeps test credentials out of the desktop's keyring.
    options.secretStore = secrets ? std::move(secrets) : std::make_shared<hxc::MemorySecretStore>();
    options.notificationHost = hxc::String("127.0.0.1");
    options.notificationPort = notifications.port();
    auto const error = manager->init(client, zdw::Authenticator::defaultServiceName(), cacheRoot, options);
    // A manager that fails to start is not kept in managers; the caller must check for null.
    if (error) return nullptr;
    managers.push_back(manager);
    return manager;
  }

  // Signs in directly (not through the interface) and waits for the outcome.
  bool signInDirectly(std::shared_ptr<zdw::AccountManager> const& manager) {
    // 0 is pending, 1 success, 2 an error. The completion shares ownership because it may run
    // after a timed-out wait has returned.
    auto done = std::make_shared<std::atomic<int>>(0);
    auto const immediate = manager->signin(hxc::String(service.account().username), hxc::String(), hxc::String(service.account().password),
                                           [done](std::shared_ptr<hxc::BaseError<>> error) { done->store(error ? 2 : 1); });
    // An error returned directly ends the attempt, so there is no completion to wait for.
    if (immediate) return false;
    return pumpUntil([&] { return done->load() != 0; }) && done->load() == 1;
  }

  // The requests of the sign-in verb.
  std::vector<hxc::test::RecordedRequest> signinRequests() {
    // Copies in the order the service lists them, including those from signInDirectly; a test that
    // signs in that way has to count them.
    std::vector<hxc::test::RecordedRequest> found;
    for (auto const& request : service.requests()) {
      if (zdw::test::pathOf(request).find("signin") != std::string::npos) found.push_back(request);
    }
    return found;
  }

  // The order of these members matters: the certificate is written into this folder, identity is
  // made from it, and service is built with identity.
  QTemporaryDir certificateFolder;
  hxc::test::TLSIdentity identity;
  zdw::test::LoopbackWebService service;
  zdw::test::LoopbackNotificationServer notifications;
  std::shared_ptr<hxc::ConnectivityProxy> connectivity;
  hxc::String cacheRoot;
  // Declared after the servers, so remaining references here go before the servers do.
  std::vector<std::shared_ptr<zdw::AccountManager>> managers;
};

} // namespace zdorgtest
